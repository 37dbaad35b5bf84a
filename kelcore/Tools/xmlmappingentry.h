// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef XMLMAPPINGENTRY_H
#define XMLMAPPINGENTRY_H

#include <QByteArray>
#include <QString>

class QXmlStreamReader;

namespace KelCore {
namespace Tools {

// Says how the text of one named XML element is parsed and which field
// receives the value. Exactly one target is set; targets are not owned.
class XmlMappingEntry
{
public:
    XmlMappingEntry(QString name, unsigned char* valueRefInt8, int base, bool optional);
    XmlMappingEntry(QString name, unsigned short* valueRefInt16, int base, bool optional);
    XmlMappingEntry(QString name, unsigned int* valueRefInt32, int base, bool optional);
    XmlMappingEntry(QString name, unsigned long long* valueRefInt64, int base, bool optional);
    XmlMappingEntry(QString name, float* valueRefFloat, bool optional);
    // A caller-owned buffer of `capacity` bytes, reached through *valueRefBuffer;
    // the text holds two characters per byte.
    XmlMappingEntry(QString name, unsigned char** valueRefBuffer, unsigned int capacity, int base, bool optional);
    // Bytes, two characters each, are appended to the array.
    XmlMappingEntry(QString name, QByteArray* valueRefByteArray, int base, bool optional);
    XmlMappingEntry(QString name, QString* valueRefString, bool optional);
    virtual ~XmlMappingEntry();

    QString name() const;
    int base() const;
    bool isOptional() const;
    // Whether the last tryParse stored a valid value.
    bool isParsed() const;
    void resetParsed();

    // Parses the element the reader stands on (leaving the reader on its end)
    // and returns whether a valid value was stored.
    bool tryParse(QXmlStreamReader* xml);

    // Bytes of the target: the integer width, the bytes stored in the fixed
    // buffer by the last parse, the byte array's size; 0 for float and string.
    int bytesActuallyRead() const;

private:
    XmlMappingEntry(QString name, int base, bool optional);

    void parseBuffer(const QString& text);
    void parseByteArray(const QString& text);
    // One byte from two characters; false when they are no byte in the base.
    bool pairToByte(const QString& text, int position, unsigned char& byte) const;

    QString itsName;
    unsigned char* itsValueRefInt8;
    unsigned short* itsValueRefInt16;
    unsigned int* itsValueRefInt32;
    unsigned long long* itsValueRefInt64;
    float* itsValueRefFloat;
    unsigned char** itsValueRefBuffer;
    QByteArray* itsValueRefByteArray;
    QString* itsValueRefString;
    unsigned int itsCapacity;
    int itsBytesRead;
    int itsBase;
    bool itsIsParsed;
    bool itsIsOptional;
};

} // namespace Tools
} // namespace KelCore

#endif // XMLMAPPINGENTRY_H
