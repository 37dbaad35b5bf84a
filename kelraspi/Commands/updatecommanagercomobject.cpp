// SPDX-License-Identifier: GPL-3.0-or-later
#include "updatecommanagercomobject.h"

#include "evmcontroltrace.h"

#include "Communication/comobjecthelper.h"
#include "Tools/xmlmapper.h"
#include "kelassert.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace KelRasPi {
namespace Commands {

namespace Helper = KelCore::Communication::ComObjectHelper;

// FireAndForget with sizes of 0: no answer is awaited, which is why deserialize treats any call as
// fatal.
UpdateComManagerComObject::UpdateComManagerComObject(const QString& name)
    : SerializableComObject(Protocol, 0, 0, FireAndForget, EvmControlTracePattern),
      itsComManagerName(name)
{
}

UpdateComManagerComObject::~UpdateComManagerComObject() = default;

KelCore::Communication::IComObject* UpdateComManagerComObject::clone()
{
    return new UpdateComManagerComObject(*this);
}

QString UpdateComManagerComObject::comManagerName() const
{
    return itsComManagerName;
}

void UpdateComManagerComObject::setComManagerName(const QString& name)
{
    itsComManagerName = name;
}

unsigned int UpdateComManagerComObject::serializeSize()
{
    // QString::size counts UTF-16 units, and toLatin1 gives one byte per unit, so this matches
    // what serialize writes: "abc" needs 4 bytes.
    return unsigned(itsComManagerName.size()) + 1;
}

bool UpdateComManagerComObject::serialize(unsigned char* buffer, unsigned int capacity)
{
    KEL_ASSERT_NOT_NULL(buffer);
    // This is the same test as capacity >= serializeSize(), with the zero byte counted.
    KEL_ASSERT(capacity > unsigned(itsComManagerName.size()), "Serialize Size does not match.");
    // Characters outside Latin-1 still take one byte each, so the byte count stays as
    // serializeSize computed it.
    const QByteArray bytes = itsComManagerName.toLatin1();
    std::copy(bytes.cbegin(), bytes.cend(), buffer);
    // The terminator lands at index name length, which is the last byte serializeSize counts.
    buffer[bytes.size()] = 0;
    return true;
}

bool UpdateComManagerComObject::deserialize(unsigned char*, unsigned int)
{
    KEL_ASSERT(false, "UpdateComManagerComObject has no result. Deserialize not supported.");
    return false;
}

bool UpdateComManagerComObject::xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType)
{
    if (!xml)
        return false;
    Helper::writeOpeningTag(this, xml, static_cast<unsigned char>(telegramType));
    xml->writeStartElement(QStringLiteral("UpdateComManger"));
    // The name is written under FileName, the element that xmlDeserialize reads back.
    Helper::writeValue(xml, QStringLiteral("FileName"), itsComManagerName, QStringLiteral("text"), false);
    xml->writeEndElement();
    Helper::writeClosingTag(xml);
    return true;
}

bool UpdateComManagerComObject::xmlDeserialize(QXmlStreamReader* xml)
{
    KEL_ASSERT_NOT_NULL(xml);
    QString name;
    KelCore::Tools::XmlMapper mapper;
    mapper.addEntry(KelCore::Tools::XmlMappingEntry(QStringLiteral("FileName"), &name, false));
    // The name is stored only after a successful parse; otherwise the object keeps its current
    // name.
    if (!mapper.tryParse(xml))
        return false;
    setComManagerName(name);
    return true;
}

} // namespace Commands
} // namespace KelRasPi
