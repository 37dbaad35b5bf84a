// SPDX-License-Identifier: GPL-3.0-or-later
#include "xmlmapper.h"

#include "kelassert.h"

#include <QXmlStreamReader>

namespace KelCore {
namespace Tools {

XmlMapper::XmlMapper() = default;

XmlMapper::~XmlMapper() = default;

bool XmlMapper::addEntry(const XmlMappingEntry& entry)
{
    if (itsEntries.contains(entry.name()))
        return false;
    itsEntries.insert(entry.name(), entry);
    return true;
}

XmlMappingEntry* XmlMapper::findEntry(const QString& name)
{
    const auto it = itsEntries.find(name);
    return it == itsEntries.end() ? nullptr : &it.value();
}

bool XmlMapper::tryParse(QXmlStreamReader* xml)
{
    KEL_ASSERT_NOT_NULL(xml);
    // A mapper used twice must not count elements of an earlier document.
    for (auto it = itsEntries.begin(); it != itsEntries.end(); ++it)
        it.value().resetParsed();

    xml->readNextStartElement();
    // Any other token ends the walk: normally the end of the mapped element,
    // but also the text of a child nobody asked for.
    while (xml->isStartElement() || xml->isWhitespace()) {
        if (xml->isStartElement()) {
            if (XmlMappingEntry* entry = findEntry(xml->name().toString()))
                entry->tryParse(xml);
        }
        xml->readNext();
    }
    // Broken markup inside the mapped element: what was read is not trusted.
    const bool wellFormed = !xml->hasError();
    xml->skipCurrentElement();
    if (!wellFormed)
        return false;

    for (auto it = itsEntries.cbegin(); it != itsEntries.cend(); ++it) {
        if (!it.value().isParsed() && !it.value().isOptional())
            return false;
    }
    return true;
}

} // namespace Tools
} // namespace KelCore
