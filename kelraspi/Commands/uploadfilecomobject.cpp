// SPDX-License-Identifier: GPL-3.0-or-later
#include "uploadfilecomobject.h"

#include "evmcontroltrace.h"

#include "Communication/comobjecthelper.h"
#include "Tools/xmlmapper.h"
#include "kelerrorsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace KelRasPi {
namespace Commands {

namespace Helper = KelCore::Communication::ComObjectHelper;

namespace {
// Header size and options; a first packet adds the total size (4 bytes), the
// name field's length (2 bytes) and the name's zero byte.
constexpr unsigned int PlainHeaderSize = 4;
constexpr unsigned int FirstHeaderExtra = 7;
constexpr unsigned int MaxHeaderSize = 0xFFFF; // a 16-bit field

// For a first packet with the 7-byte name "a/b.bin", the header is 7 + 4 + 7 = 18 bytes; every
// other packet has a 4-byte header.
unsigned int headerSize(uint16_t options, int encodedNameSize)
{
    return (options & UploadFileComObject::FirstPacket) ? unsigned(encodedNameSize) + PlainHeaderSize + FirstHeaderExtra
                                                        : PlainHeaderSize;
}

void setReason(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
}
} // namespace

// The name is encoded here and again in setFileName, so every size computation uses the UTF-8 byte
// count rather than the character count.
UploadFileComObject::UploadFileComObject(const QByteArray& content, uint16_t packetOptions, const QString& fileName,
                                         uint32_t fileSize, uint32_t maxPackageSize)
    : SerializableComObject(Protocol, 0, 0, RequestAndResponse, EvmControlTracePattern),
      itsContent(content),
      itsPacketOptions(packetOptions),
      itsFileName(fileName),
      itsEncodedName(fileName.toUtf8()),
      itsFileSize(fileSize),
      itsMaxPackageSize(maxPackageSize)
{
    KEL_ASSERT(quint64(content.size()) <= maxPackageSize, "The contents size is bigger than the maximum package size");
}

UploadFileComObject::~UploadFileComObject() = default;

KelCore::Communication::IComObject* UploadFileComObject::clone()
{
    return new UploadFileComObject(*this);
}

QByteArray UploadFileComObject::content() const
{
    return itsContent;
}

void UploadFileComObject::setContent(const QByteArray& content)
{
    KEL_ASSERT(quint64(content.size()) <= itsMaxPackageSize,
               "The contents size is bigger than the maximum package size");
    itsContent = content;
}

uint16_t UploadFileComObject::packetOptions() const
{
    return itsPacketOptions;
}

void UploadFileComObject::setPacketOptions(uint16_t packetOptions)
{
    itsPacketOptions = packetOptions;
}

QString UploadFileComObject::fileName() const
{
    return itsFileName;
}

void UploadFileComObject::setFileName(const QString& fileName)
{
    itsFileName = fileName;
    // This keeps itsEncodedName in step with the name, which serializeSize, fitsPackage and
    // serialize all rely on.
    itsEncodedName = fileName.toUtf8();
}

uint32_t UploadFileComObject::fileSize() const
{
    return itsFileSize;
}

void UploadFileComObject::setFileSize(uint32_t fileSize)
{
    itsFileSize = fileSize;
}

uint32_t UploadFileComObject::maxPackageSize() const
{
    return itsMaxPackageSize;
}

void UploadFileComObject::setMaxPackageSize(uint32_t maxPackageSize)
{
    itsMaxPackageSize = maxPackageSize;
}

unsigned int UploadFileComObject::uploadHeaderSize(uint16_t packetOptions, const QString& fileName)
{
    return headerSize(packetOptions, fileName.toUtf8().size());
}

unsigned int UploadFileComObject::serializeSize()
{
    return headerSize(itsPacketOptions, itsEncodedName.size()) + unsigned(itsContent.size());
}

bool UploadFileComObject::fitsPackage() const
{
    const quint64 header = headerSize(itsPacketOptions, itsEncodedName.size());
    // Both limits are compared in 64 bits, so a very large content cannot wrap the sum below the
    // maximum.
    return header <= MaxHeaderSize && header + quint64(itsContent.size()) <= itsMaxPackageSize;
}

bool UploadFileComObject::serialize(unsigned char* buffer, unsigned int capacity)
{
    KEL_ASSERT_NOT_NULL(buffer);
    KEL_ASSERT(capacity >= serializeSize(), "Buffer overflow");
    KelErrorGuard guard(errorCache());
    if (!fitsPackage()) {
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), GeneralError,
                                            QStringLiteral("The packet exceeds the maximum package size")));
        return guard.ok();
    }
    const unsigned int header = headerSize(itsPacketOptions, itsEncodedName.size());
    // Layout for the 18-byte header of "a/b.bin": bytes 0–1 hold the header size, 2–3 the options,
    // 4–7 the total size, 8–9 the name length with its zero (8), 10–16 the name and 17 the zero.
    // The content follows at byte 18.
    Helper::serialize(buffer, 2, header, false);
    Helper::serialize(buffer + 2, 2, itsPacketOptions, false);
    if (itsPacketOptions & FirstPacket) {
        Helper::serialize(buffer + 4, 4, itsFileSize, false);
        // The length field counts the zero byte, so it is one more than the encoded name's size.
        Helper::serialize(buffer + 8, 2, unsigned(itsEncodedName.size()) + 1, false);
        std::copy(itsEncodedName.cbegin(), itsEncodedName.cend(), buffer + 10);
        // header - 1 is the byte right after the name, because the name ends the first-packet
        // header.
        buffer[header - 1] = 0;
    }
    // In a packet without FirstPacket, the content starts right after its 4 header bytes.
    std::copy(itsContent.cbegin(), itsContent.cend(), buffer + header);
    return guard.ok();
}

bool UploadFileComObject::deserialize(unsigned char*, unsigned int length)
{
    KelErrorGuard guard(errorCache());
    // An empty answer is the expected status-only reply and passes.
    if (length != 0)
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), GeneralError, QStringLiteral("Should not receive any data")));
    return guard.ok();
}

bool UploadFileComObject::xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType)
{
    if (!xml)
        return false;
    Helper::writeOpeningTag(this, xml, static_cast<unsigned char>(telegramType));
    xml->writeStartElement(QStringLiteral("UploadFile"));
    Helper::writeValue(xml, QStringLiteral("FileName"), itsFileName, QStringLiteral("text"), false);
    // Numbers are written in hex without a prefix; xmlDeserialize reads them with base 16.
    xml->writeTextElement(QStringLiteral("PacketOptions"), QString::number(itsPacketOptions, 16));
    xml->writeTextElement(QStringLiteral("FileSize"), QString::number(itsFileSize, 16));
    xml->writeTextElement(QStringLiteral("DataSize"), QString::number(itsContent.size(), 16));
    xml->writeTextElement(QStringLiteral("MaxDataSize"), QString::number(itsMaxPackageSize, 16));
    // The content goes out as a hex string, two characters per byte.
    Helper::writeValue(xml, QStringLiteral("Data"), QString::fromLatin1(itsContent.toHex()), QString(), false);
    xml->writeEndElement();
    Helper::writeClosingTag(xml);
    return true;
}

bool UploadFileComObject::xmlDeserialize(QXmlStreamReader* xml)
{
    KEL_ASSERT_NOT_NULL(xml);
    // Read into copies: a refused telegram leaves the object as it was, so
    // it never holds a content its own maximum forbids.
    QString fileName = itsFileName;
    unsigned short options = 0;
    unsigned int fileSize = 0;
    unsigned int dataSize = 0;
    unsigned int maxDataSize = 0;
    QByteArray data;
    KelCore::Tools::XmlMapper mapper;
    mapper.addEntry(KelCore::Tools::XmlMappingEntry(QStringLiteral("FileName"), &fileName, true));
    mapper.addEntry(KelCore::Tools::XmlMappingEntry(QStringLiteral("PacketOptions"), &options, 16, false));
    mapper.addEntry(KelCore::Tools::XmlMappingEntry(QStringLiteral("FileSize"), &fileSize, 16, false));
    mapper.addEntry(KelCore::Tools::XmlMappingEntry(QStringLiteral("DataSize"), &dataSize, 16, false));
    mapper.addEntry(KelCore::Tools::XmlMappingEntry(QStringLiteral("MaxDataSize"), &maxDataSize, 16, false));
    mapper.addEntry(KelCore::Tools::XmlMappingEntry(QStringLiteral("Data"), &data, 16, false));
    if (!mapper.tryParse(xml))
        return false;
    // The declared size must match the decoded bytes and fit within the declared maximum. For
    // example, DataSize 4 with Data "0102" (2 bytes) is refused.
    if (quint64(data.size()) != dataSize || maxDataSize < dataSize)
        return false;
    // The header is computed from the telegram's own options and name, as fitsPackage does, so an
    // accepted telegram serializes without the size error.
    const quint64 header = headerSize(options, fileName.toUtf8().size());
    if (header > MaxHeaderSize || header + dataSize > maxDataSize)
        return false;
    // Fields are stored only after all checks pass; setFileName also refreshes the encoded name.
    itsPacketOptions = options;
    setFileName(fileName);
    itsFileSize = fileSize;
    itsMaxPackageSize = maxDataSize;
    itsContent = data;
    return true;
}

bool UploadFileComObject::createObjects(const QString& sourceFile, const QString& fileName,
                                        QList<UploadFileComObject*>* objects, QString* reason)
{
    KEL_ASSERT_NOT_NULL(objects);
    // The target name is checked before the source file is touched, so a bad name never opens the
    // file.
    if (fileName.isEmpty()) {
        setReason(reason, QStringLiteral("The target name is empty."));
        return false;
    }
    // The EVM reads the name up to its zero byte: an inner one would name another file.
    if (fileName.contains(QChar(0))) {
        setReason(reason, QStringLiteral("The target name contains a zero character."));
        return false;
    }
    const unsigned int firstHeader = uploadHeaderSize(FirstPacket, fileName);
    // Keeping the first header below MaxPackageSize leaves room for at least one data byte. A
    // 1012-byte name gives a 1023-byte header and 1 byte of room; a 1013-byte name is refused.
    if (firstHeader >= MaxPackageSize) {
        setReason(reason, QStringLiteral("The target name is too long for an upload packet."));
        return false;
    }

    const QFileInfo info(sourceFile);
    // isFile follows symlinks to a regular file; directories, devices and pipes fail here.
    if (!info.isFile()) {
        setReason(reason, QStringLiteral("%1 is not a regular file.").arg(sourceFile));
        return false;
    }
    // The size limit keeps the data plus its two CRC bytes well within uint32_t and int, the types
    // that total and the packet offsets use.
    if (info.size() > MaxFileSize) {
        setReason(reason, QStringLiteral("%1 is larger than %2 bytes.").arg(sourceFile).arg(MaxFileSize));
        return false;
    }
    QFile file(sourceFile);
    if (!file.open(QIODevice::ReadOnly)) {
        setReason(reason, QStringLiteral("Cannot open %1: %2").arg(sourceFile, file.errorString()));
        return false;
    }
    // One byte more than expected shows a file that grew meanwhile; the
    // upload must not send a mix of two versions.
    QByteArray data = file.read(info.size() + 1);
    // A read error is checked apart from the length, so a short read from a failing device is
    // reported with its cause.
    if (file.error() != QFileDevice::NoError) {
        setReason(reason, QStringLiteral("Cannot read %1: %2").arg(sourceFile, file.errorString()));
        return false;
    }
    // A file that shrank also ends here, since fewer bytes arrive than its size announced.
    if (data.size() != info.size()) {
        setReason(reason, QStringLiteral("%1 changed while it was read.").arg(sourceFile));
        return false;
    }
    // The CRC covers only the file bytes and is appended high byte first. total then includes
    // these two bytes, so a 2000-byte file announces 2002.
    const quint16 crc = qChecksum(data.constData(), uint(data.size()), Qt::ChecksumIso3309);
    data.append(char(crc >> 8));
    data.append(char(crc & 0xFF));
    const uint32_t total = uint32_t(data.size());

    // Example with a 7-byte name and a 2000-byte file: the data is 2002 bytes. The first packet
    // takes 1024 - 18 = 1006 bytes with options 1, and the second takes the remaining 996 bytes of
    // its 1020 bytes of room with options 2.
    int offset = 0;
    uint16_t options = FirstPacket;
    int room = int(MaxPackageSize - firstHeader);
    for (;;) {
        const int take = qMin(room, data.size() - offset);
        // The packet that reaches the end gets LastPacket. An empty file still yields one packet,
        // holding just the CRC, with options 3 (first and last).
        if (offset + take == data.size())
            options |= LastPacket;
        // Every packet carries the name and the total, but only the first packet serializes them.
        objects->append(new UploadFileComObject(data.mid(offset, take), options, fileName, total, MaxPackageSize));
        offset += take;
        if (options & LastPacket)
            break;
        // Later packets drop FirstPacket and carry no name in their header, so their room grows to
        // 1020 bytes.
        options = 0;
        room = int(MaxPackageSize - PlainHeaderSize);
    }
    return true;
}

bool UploadFileComObject::checkObjects(QList<UploadFileComObject*>* objects)
{
    KEL_ASSERT_NOT_NULL(objects);
    bool ok = true;
    for (UploadFileComObject* object : qAsConst(*objects)) {
        // A null entry counts as a failure; deleting a null pointer does nothing.
        if (!object || !object->finished() || object->error().isError())
            ok = false;
        // Each packet is deleted even after a failure, so the caller must not use these pointers
        // afterward.
        delete object;
    }
    objects->clear();
    return ok;
}

} // namespace Commands
} // namespace KelRasPi
