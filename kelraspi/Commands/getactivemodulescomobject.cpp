// SPDX-License-Identifier: GPL-3.0-or-later
#include "getactivemodulescomobject.h"

#include "evmcontroltrace.h"

#include "Communication/comobjecthelper.h"
#include "Tools/xmlmapper.h"
#include "kelerrorsupport.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstring>

namespace KelRasPi {
namespace Commands {

namespace Helper = KelCore::Communication::ComObjectHelper;

// The request is the single byte that serialize writes, and deserialize accepts answers of 1 to
// MaxAnswerSize bytes.
GetActiveModulesComObject::GetActiveModulesComObject(uint32_t moduleType)
    : SerializableComObject(Protocol, 1, MaxAnswerSize, RequestAndResponse, EvmControlTracePattern),
      itsModuleType(moduleType)
{
}

GetActiveModulesComObject::~GetActiveModulesComObject() = default;

KelCore::Communication::IComObject* GetActiveModulesComObject::clone()
{
    return new GetActiveModulesComObject(*this);
}

uint32_t GetActiveModulesComObject::moduleType() const
{
    return itsModuleType;
}

void GetActiveModulesComObject::setModuleType(uint32_t moduleType)
{
    itsModuleType = moduleType;
}

QString GetActiveModulesComObject::moduleName() const
{
    return itsModuleName;
}

void GetActiveModulesComObject::setModuleName(const QString& moduleName)
{
    itsModuleName = moduleName;
}

bool GetActiveModulesComObject::serialize(unsigned char* buffer, unsigned int capacity)
{
    KEL_ASSERT_NOT_NULL(buffer);
    KEL_ASSERT(capacity >= serializeSize(), "Buffer overflow");
    // The cast keeps only the low byte, so a type of 0x142 goes out as 0x42.
    buffer[0] = static_cast<unsigned char>(itsModuleType);
    return true;
}

bool GetActiveModulesComObject::deserialize(unsigned char* buffer, unsigned int length)
{
    KelErrorGuard guard(errorCache());
    // A name from an earlier answer must not pass for this one's.
    itsModuleName.clear();
    // The length check comes before the buffer's null check, so an empty answer reports an error
    // even when the buffer is null.
    if (length == 0 || length > MaxAnswerSize) {
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), GeneralError,
                                            QStringLiteral("The rx len does not match the expected len")));
        return guard.ok();
    }
    KEL_ASSERT_NOT_NULL(buffer);
    // The search stays within length, so an answer without a zero byte is caught without reading
    // past its end. Bytes after the first zero are dropped: the bytes 'a', 'b', 0, 'c', 'd' give
    // size 2 and the name "ab".
    const void* end = std::memchr(buffer, 0, length);
    if (!end) {
        guard.setError(
            KEL_PREDEFINED_ERROR(errorCache(), GeneralError, QStringLiteral("The string is not terminated")));
        return guard.ok();
    }
    const int size = int(static_cast<const unsigned char*>(end) - buffer);
    // Latin-1 turns every byte into exactly one character, so any byte value yields a name without
    // decoding failures.
    itsModuleName = QString::fromLatin1(reinterpret_cast<const char*>(buffer), size);
    return guard.ok();
}

bool GetActiveModulesComObject::xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType)
{
    if (!xml)
        return false;
    Helper::writeOpeningTag(this, xml, static_cast<unsigned char>(telegramType));
    xml->writeStartElement(QStringLiteral("GetActiveModule"));
    // The type is written in hex without a prefix, which xmlDeserialize reads back with base 16.
    xml->writeTextElement(QStringLiteral("ModuleType"), QString::number(itsModuleType, 16));
    // A telegram type of 0 writes only the type; every other type also writes the name.
    if (telegramType != 0)
        Helper::writeValue(xml, QStringLiteral("ModuleName"), itsModuleName, QStringLiteral("text"), true);
    xml->writeEndElement();
    Helper::writeClosingTag(xml);
    return true;
}

bool GetActiveModulesComObject::xmlDeserialize(QXmlStreamReader* xml)
{
    KEL_ASSERT_NOT_NULL(xml);
    unsigned char type = 0;
    QString name;
    KelCore::Tools::XmlMapper mapper;
    // The type is read into one byte, the same width that serialize sends.
    mapper.addEntry(KelCore::Tools::XmlMappingEntry(QStringLiteral("ModuleType"), &type, 16, false));
    mapper.addEntry(KelCore::Tools::XmlMappingEntry(QStringLiteral("ModuleName"), &name, true));
    // On a failed parse both fields keep their current values.
    if (!mapper.tryParse(xml))
        return false;
    itsModuleType = type;
    // A request telegram has no name: the object keeps what it holds.
    if (mapper.findEntry(QStringLiteral("ModuleName"))->isParsed())
        itsModuleName = name;
    return true;
}

} // namespace Commands
} // namespace KelRasPi
