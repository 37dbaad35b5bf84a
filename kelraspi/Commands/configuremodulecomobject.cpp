// SPDX-License-Identifier: GPL-3.0-or-later
#include "configuremodulecomobject.h"

#include "evmcontroltrace.h"

#include "Communication/comobjecthelper.h"
#include "Tools/xmlmapper.h"
#include "kelerrorsupport.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace KelRasPi {
namespace Commands {

namespace Helper = KelCore::Communication::ComObjectHelper;

// The UTF-8 form of the name is cached here, so serializeSize and serialize work from the same
// bytes.
ConfigureModuleComObject::ConfigureModuleComObject(const QString& moduleName, uint32_t moduleAction,
                                                   uint32_t moduleType)
    : SerializableComObject(Protocol, 0, 0, RequestAndResponse, EvmControlTracePattern),
      itsModuleAction(moduleAction),
      itsModuleType(moduleType),
      itsModuleName(moduleName),
      itsEncodedName(moduleName.toUtf8())
{
}

ConfigureModuleComObject::~ConfigureModuleComObject() = default;

KelCore::Communication::IComObject* ConfigureModuleComObject::clone()
{
    // The copy takes action, type, name and encoded name as they are now.
    return new ConfigureModuleComObject(*this);
}

uint32_t ConfigureModuleComObject::moduleAction() const
{
    return itsModuleAction;
}

void ConfigureModuleComObject::setModuleAction(uint32_t moduleAction)
{
    itsModuleAction = moduleAction;
}

uint32_t ConfigureModuleComObject::moduleType() const
{
    return itsModuleType;
}

void ConfigureModuleComObject::setModuleType(uint32_t moduleType)
{
    itsModuleType = moduleType;
}

QString ConfigureModuleComObject::moduleName() const
{
    return itsModuleName;
}

void ConfigureModuleComObject::setModuleName(const QString& moduleName)
{
    itsModuleName = moduleName;
    // The encoded name is refreshed together with the name, so the size reported to the sender
    // always matches what serialize writes.
    itsEncodedName = moduleName.toUtf8();
}

unsigned int ConfigureModuleComObject::serializeSize()
{
    // One action byte, one type byte, the UTF-8 name and a terminating zero; example: the name
    // "ab" gives 2 + 3 = 5 bytes.
    return unsigned(itsEncodedName.size()) + 3;
}

bool ConfigureModuleComObject::serialize(unsigned char* buffer, unsigned int capacity)
{
    KEL_ASSERT_NOT_NULL(buffer);
    KEL_ASSERT(capacity >= serializeSize(), "Buffer overflow");
    // Action and type are sent as one byte each, so only their low eight bits go out.
    buffer[0] = static_cast<unsigned char>(itsModuleAction);
    buffer[1] = static_cast<unsigned char>(itsModuleType);
    std::copy(itsEncodedName.cbegin(), itsEncodedName.cend(), buffer + 2);
    buffer[2 + itsEncodedName.size()] = 0;
    return true;
}

bool ConfigureModuleComObject::deserialize(unsigned char*, unsigned int length)
{
    KelErrorGuard guard(errorCache());
    // The module answers this command without payload, so any received byte counts as an error.
    if (length != 0)
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), GeneralError, QStringLiteral("Should not receive any data")));
    return guard.ok();
}

bool ConfigureModuleComObject::xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType)
{
    if (!xml)
        return false;
    Helper::writeOpeningTag(this, xml, static_cast<unsigned char>(telegramType));
    xml->writeStartElement(QStringLiteral("ConfigureModule"));
    // Values are written as hex digits without a prefix, for example action 10 as "a", which
    // xmlDeserialize reads back in base 16.
    xml->writeTextElement(QStringLiteral("ModuleAction"), QString::number(itsModuleAction, 16));
    xml->writeTextElement(QStringLiteral("ModuleType"), QString::number(itsModuleType, 16));
    Helper::writeValue(xml, QStringLiteral("ModuleName"), itsModuleName, QStringLiteral("text"), false);
    xml->writeEndElement();
    Helper::writeClosingTag(xml);
    return true;
}

bool ConfigureModuleComObject::xmlDeserialize(QXmlStreamReader* xml)
{
    KEL_ASSERT_NOT_NULL(xml);
    // Values are parsed into locals and stored only after a successful parse, so a failed parse
    // leaves the object unchanged.
    unsigned char action = 0;
    // Type is parsed into one byte, matching the single byte serialize sends.
    unsigned char type = 0;
    QString name;
    KelCore::Tools::XmlMapper mapper;
    mapper.addEntry(KelCore::Tools::XmlMappingEntry(QStringLiteral("ModuleAction"), &action, 16, false));
    mapper.addEntry(KelCore::Tools::XmlMappingEntry(QStringLiteral("ModuleType"), &type, 16, false));
    mapper.addEntry(KelCore::Tools::XmlMappingEntry(QStringLiteral("ModuleName"), &name, false));
    if (!mapper.tryParse(xml))
        return false;
    itsModuleAction = action;
    itsModuleType = type;
    // setModuleName is used so that the encoded name follows the parsed name.
    setModuleName(name);
    return true;
}

} // namespace Commands
} // namespace KelRasPi
