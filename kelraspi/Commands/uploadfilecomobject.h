// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef UPLOADFILECOMOBJECT_H
#define UPLOADFILECOMOBJECT_H

#include "Communication/ixmlserializable.h"
#include "Communication/serializablecomobject.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace KelRasPi {
namespace Commands {

// One packet of a file upload to the EVM (0x40). The first packet carries
// the total size and the target path on the EVM, the last one completes the
// file; the EVM answers each with a status only. The data of an upload is
// the file followed by its CRC-16 (ISO 3309), most significant byte first.
//
// The target name travels as UTF-8 with a zero byte; its "length" in the
// header is its byte count, which equals its character count for ASCII.
class UploadFileComObject : public KelCore::Communication::SerializableComObject,
                            public KelCore::Communication::IXmlSerializable
{
public:
    static constexpr unsigned char Protocol = 0x40;
    // Options bits.
    static constexpr uint16_t FirstPacket = 1;
    static constexpr uint16_t LastPacket = 2;
    // Largest serialized packet createObjects makes.
    static constexpr uint32_t MaxPackageSize = 1024;
    // Largest file createObjects accepts. The whole upload is held in memory
    // twice (read, then cut into packets) and takes over an hour at 256 MiB
    // on a full-speed link; EVM archives are far smaller.
    static constexpr qint64 MaxFileSize = qint64(256) << 20;

    // A content larger than maxPackageSize is a programming error (fatal).
    UploadFileComObject(const QByteArray& content, uint16_t packetOptions, const QString& fileName, uint32_t fileSize,
                        uint32_t maxPackageSize);
    UploadFileComObject(const UploadFileComObject& other) = default;
    ~UploadFileComObject() override;

    IComObject* clone() override;

    QByteArray content() const;
    // Fatal when larger than the maximum package size.
    void setContent(const QByteArray& content);
    uint16_t packetOptions() const;
    void setPacketOptions(uint16_t packetOptions);
    QString fileName() const;
    void setFileName(const QString& fileName);
    uint32_t fileSize() const;
    void setFileSize(uint32_t fileSize);
    uint32_t maxPackageSize() const;
    void setMaxPackageSize(uint32_t maxPackageSize);

    // Header bytes of a packet: name bytes + 11 for a first packet, else 4.
    static unsigned int uploadHeaderSize(uint16_t packetOptions, const QString& fileName);

    // Header size + content size.
    unsigned int serializeSize() override;
    // Fatal for a null buffer or one smaller than serializeSize(). A packet
    // whose header and content exceed the maximum package size (or whose
    // header does not fit its 16-bit field) is refused with an error
    // instead: it can come from a telegram.
    bool serialize(unsigned char* buffer, unsigned int capacity) override;
    // The EVM answers with a status only: any payload is an error.
    bool deserialize(unsigned char* buffer, unsigned int length) override;

    bool xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType) override;
    // Refuses (false, object unchanged) a telegram whose data size differs
    // from its data, or whose header and data exceed its maximum size.
    bool xmlDeserialize(QXmlStreamReader* xml) override;

    // Cuts sourceFile into the packets of one upload to fileName and appends
    // them to *objects. False, creating nothing, for an empty or unusable
    // target name, a source that is no regular file (a device or a pipe
    // could block or never end), cannot be read or is larger than
    // MaxFileSize; *reason (when given) then says why. A null list is fatal.
    static bool createObjects(const QString& sourceFile, const QString& fileName, QList<UploadFileComObject*>* objects,
                              QString* reason = nullptr);
    // True when every packet is finished and holds no error (also for an
    // empty list). Deletes the packets and empties the list in any case. A
    // null list is fatal.
    static bool checkObjects(QList<UploadFileComObject*>* objects);

private:
    bool fitsPackage() const;

    QByteArray itsContent;
    uint16_t itsPacketOptions;
    QString itsFileName;
    QByteArray itsEncodedName; // UTF-8 of itsFileName, as sent
    uint32_t itsFileSize;
    uint32_t itsMaxPackageSize;
};

} // namespace Commands
} // namespace KelRasPi

#endif // UPLOADFILECOMOBJECT_H
