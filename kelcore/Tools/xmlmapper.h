// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef XMLMAPPER_H
#define XMLMAPPER_H

#include "xmlmappingentry.h"

#include <QMap>
#include <QString>

class QXmlStreamReader;

namespace KelCore {
namespace Tools {

// Fills fields from the child elements of one XML element, one registered
// entry per child name.
class XmlMapper
{
public:
    XmlMapper();
    virtual ~XmlMapper();

    // Stores a copy; false, storing nothing, when the name is taken.
    bool addEntry(const XmlMappingEntry& entry);
    // The stored entry of that name, or null.
    XmlMappingEntry* findEntry(const QString& name);

    // The reader stands on the element whose children are mapped. True when
    // every entry that is not optional was parsed.
    bool tryParse(QXmlStreamReader* xml);

private:
    QMap<QString, XmlMappingEntry> itsEntries;
};

} // namespace Tools
} // namespace KelCore

#endif // XMLMAPPER_H
