// SPDX-License-Identifier: GPL-3.0-or-later
#include "xmlmappingentry.h"

#include "kelassert.h"

#include <QXmlStreamReader>

namespace KelCore {
namespace Tools {

// All targets start null; each public constructor then sets exactly one.
XmlMappingEntry::XmlMappingEntry(QString name, int base, bool optional)
    : itsName(std::move(name)),
      itsValueRefInt8(nullptr),
      itsValueRefInt16(nullptr),
      itsValueRefInt32(nullptr),
      itsValueRefInt64(nullptr),
      itsValueRefFloat(nullptr),
      itsValueRefBuffer(nullptr),
      itsValueRefByteArray(nullptr),
      itsValueRefString(nullptr),
      itsCapacity(0),
      itsBytesRead(0),
      itsBase(base),
      itsIsParsed(false),
      itsIsOptional(optional)
{
}

XmlMappingEntry::XmlMappingEntry(QString name, unsigned char* valueRefInt8, int base, bool optional)
    : XmlMappingEntry(std::move(name), base, optional)
{
    KEL_ASSERT_NOT_NULL(valueRefInt8);
    itsValueRefInt8 = valueRefInt8;
}

XmlMappingEntry::XmlMappingEntry(QString name, unsigned short* valueRefInt16, int base, bool optional)
    : XmlMappingEntry(std::move(name), base, optional)
{
    KEL_ASSERT_NOT_NULL(valueRefInt16);
    itsValueRefInt16 = valueRefInt16;
}

XmlMappingEntry::XmlMappingEntry(QString name, unsigned int* valueRefInt32, int base, bool optional)
    : XmlMappingEntry(std::move(name), base, optional)
{
    KEL_ASSERT_NOT_NULL(valueRefInt32);
    itsValueRefInt32 = valueRefInt32;
}

XmlMappingEntry::XmlMappingEntry(QString name, unsigned long long* valueRefInt64, int base, bool optional)
    : XmlMappingEntry(std::move(name), base, optional)
{
    KEL_ASSERT_NOT_NULL(valueRefInt64);
    itsValueRefInt64 = valueRefInt64;
}

// The base is fixed at 10 and never used: floats are parsed without one.
XmlMappingEntry::XmlMappingEntry(QString name, float* valueRefFloat, bool optional)
    : XmlMappingEntry(std::move(name), 10, optional)
{
    KEL_ASSERT_NOT_NULL(valueRefFloat);
    itsValueRefFloat = valueRefFloat;
}

// `capacity` is in bytes. The buffer pointer is read through *valueRefBuffer only when parsing, so
// the caller may swap buffers after construction.
XmlMappingEntry::XmlMappingEntry(QString name, unsigned char** valueRefBuffer, unsigned int capacity, int base,
                                 bool optional)
    : XmlMappingEntry(std::move(name), base, optional)
{
    KEL_ASSERT_NOT_NULL(valueRefBuffer);
    itsValueRefBuffer = valueRefBuffer;
    itsCapacity = capacity;
}

XmlMappingEntry::XmlMappingEntry(QString name, QByteArray* valueRefByteArray, int base, bool optional)
    : XmlMappingEntry(std::move(name), base, optional)
{
    KEL_ASSERT_NOT_NULL(valueRefByteArray);
    itsValueRefByteArray = valueRefByteArray;
}

// The base is fixed at 10 and unused: the text is stored as it stands.
XmlMappingEntry::XmlMappingEntry(QString name, QString* valueRefString, bool optional)
    : XmlMappingEntry(std::move(name), 10, optional)
{
    KEL_ASSERT_NOT_NULL(valueRefString);
    itsValueRefString = valueRefString;
}

XmlMappingEntry::~XmlMappingEntry() = default;

QString XmlMappingEntry::name() const
{
    return itsName;
}

int XmlMappingEntry::base() const
{
    return itsBase;
}

bool XmlMappingEntry::isOptional() const
{
    return itsIsOptional;
}

bool XmlMappingEntry::isParsed() const
{
    return itsIsParsed;
}

// XmlMapper calls this before each document, so a flag from an earlier parse does not count.
void XmlMappingEntry::resetParsed()
{
    itsIsParsed = false;
}

bool XmlMappingEntry::tryParse(QXmlStreamReader* xml)
{
    KEL_ASSERT_NOT_NULL(xml);
    // Cleared first, so a failed parse never leaves an earlier success standing.
    itsIsParsed = false;
    // Any other token returns false without moving the reader.
    if (!xml->isStartElement())
        return false;
    // Reads up to the element's end tag and leaves the reader on it.
    const QString text = xml->readElementText();
    // Malformed content (nested elements, broken markup) yields only part of
    // the text: store nothing from it.
    if (xml->hasError())
        return false;

    bool ok = false;
    // The first non-null target in this order decides how the text is parsed.
    if (itsValueRefInt8) {
        // QString has no 8-bit conversion, so the text is parsed as unsigned int and anything
        // above 0xFF is refused. In base 16, "1FF" gives 511 and fails, leaving the target
        // unchanged.
        const unsigned int value = text.toUInt(&ok, itsBase);
        itsIsParsed = ok && value <= 0xFFu;
        if (itsIsParsed)
            *itsValueRefInt8 = static_cast<unsigned char>(value);
    } else if (itsValueRefInt16) {
        *itsValueRefInt16 = text.toUShort(&ok, itsBase);
        // Unlike the 8-bit case, the target is written even when parsing fails; the conversion
        // then yields 0.
        itsIsParsed = ok;
    } else if (itsValueRefInt32) {
        *itsValueRefInt32 = text.toUInt(&ok, itsBase);
        itsIsParsed = ok;
    } else if (itsValueRefInt64) {
        *itsValueRefInt64 = text.toULongLong(&ok, itsBase);
        itsIsParsed = ok;
    } else if (itsValueRefFloat) {
        *itsValueRefFloat = text.toFloat(&ok);
        itsIsParsed = ok;
    } else if (itsValueRefString) {
        *itsValueRefString = text;
        // Any text counts, the empty one included.
        itsIsParsed = true;
    } else if (itsValueRefBuffer) {
        parseBuffer(text);
    } else if (itsValueRefByteArray) {
        parseByteArray(text);
    }
    return itsIsParsed;
}

void XmlMappingEntry::parseBuffer(const QString& text)
{
    // With capacity 4, "0A1B2C3D4E" has 10 characters, more than 8, and is refused. "0A1B2" stores
    // 2 bytes, and the trailing character is ignored.
    itsBytesRead = 0;
    // A text that does not fit leaves the buffer untouched.
    if (static_cast<qint64>(text.size()) > 2 * static_cast<qint64>(itsCapacity))
        return;
    unsigned char* buffer = *itsValueRefBuffer;
    KEL_ASSERT_NOT_NULL(buffer);
    itsIsParsed = true;
    // An odd trailing character is dropped by the integer division.
    itsBytesRead = text.size() / 2;
    for (int i = 0; i < itsBytesRead; ++i) {
        unsigned char byte = 0;
        if (!pairToByte(text, 2 * i, byte))
            itsIsParsed = false;
        buffer[i] = byte;
    }
}

void XmlMappingEntry::parseByteArray(const QString& text)
{
    // Appends to whatever the array already holds and never clears it; there is no capacity limit.
    // An odd trailing character is ignored, and an empty text counts as parsed with nothing
    // appended.
    itsIsParsed = true;
    for (int position = 0; position + 1 < text.size(); position += 2) {
        unsigned char byte = 0;
        if (!pairToByte(text, position, byte))
            itsIsParsed = false;
        itsValueRefByteArray->append(static_cast<char>(byte));
    }
}

bool XmlMappingEntry::pairToByte(const QString& text, int position, unsigned char& byte) const
{
    bool ok = false;
    // Converts exactly two characters in the entry's base: "ff" in base 16 gives 255, "zz" in base
    // 36 gives 1295, which is refused.
    const unsigned int value = text.midRef(position, 2).toUInt(&ok, itsBase);
    // Bases above 16 reach values a byte cannot hold.
    if (!ok || value > 0xFFu) {
        byte = 0;
        return false;
    }
    byte = static_cast<unsigned char>(value);
    return true;
}

// Integer targets report their width whether or not the last parse succeeded. The byte-array count
// includes bytes that were there before the parse.
int XmlMappingEntry::bytesActuallyRead() const
{
    if (itsValueRefInt8)
        return 1;
    if (itsValueRefInt16)
        return 2;
    if (itsValueRefInt32)
        return 4;
    if (itsValueRefInt64)
        return 8;
    if (itsValueRefBuffer)
        return itsBytesRead;
    if (itsValueRefByteArray)
        return itsValueRefByteArray->size();
    return 0;
}

} // namespace Tools
} // namespace KelCore
