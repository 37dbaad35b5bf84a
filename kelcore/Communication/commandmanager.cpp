// SPDX-License-Identifier: GPL-3.0-or-later
#include "commandmanager.h"

#include "commandinfo.h"
#include "icomobject.h"
#include "ixmlserializable.h"
#include "kelassert.h"

#include <QDomDocument>
#include <QDomElement>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <memory>

namespace KelCore {
namespace Communication {

namespace {

// Converts between com objects, their XML telegrams and CommandInfo through a registry of named
// prototypes. convertToCommandInfo parses a telegram with a stream reader into root and command
// properties. convertToComObject(xml) lets a clone of the named prototype read the telegram
// itself. convertToComObject(CommandInfo*) chains prototype, request telegram, a DOM edit in
// updateTelegram, and convertToComObject(xml). createCommand runs prototype, telegram, info. The
// helpers below move a QXmlStreamReader step by step and share these element and attribute names.
const QString TelegramElement = QStringLiteral("Telegram");
const QString CommentElement = QStringLiteral("Comment");
const QString PidAttribute = QStringLiteral("Pid");
const QString CallingTypeAttribute = QStringLiteral("CallingType");
const QString TelegramTypeAttribute = QStringLiteral("TelegramType");
const QString TraceAttribute = QStringLiteral("Trace");
const QString HexType = QStringLiteral("hex");
const QString TextType = QStringLiteral("text");

// Moves the reader from the start of the document onto its root element;
// false when the first element is no "Telegram" or the text is no XML.
bool moveToTelegramRoot(QXmlStreamReader& reader)
{
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement())
            return reader.name() == TelegramElement;
        // A telegram written with auto-formatting starts with a line break;
        // hand-edited ones may carry a declaration or a comment.
        if (!reader.isStartDocument() && !reader.isWhitespace() && !reader.isComment() && !reader.isDTD()
            && !reader.isProcessingInstruction())
            return false;
    }
    return false;
}

// From the start of the root, past an optional "Comment" (whose text goes
// to *comment) onto the command element; false when there is none.
bool moveToCommandElement(QXmlStreamReader& reader, QString* comment)
{
    // From the root's start this reads the first child start element and returns false when the
    // root closes first.
    if (!reader.readNextStartElement())
        return false;
    // readElementText leaves the reader on the Comment's end element, so the next
    // readNextStartElement finds the command element after it.
    if (reader.name() == CommentElement) {
        *comment = reader.readElementText();
        if (!reader.readNextStartElement())
            return false;
    }
    return true;
}

// The text of the element the reader stands on, up to its end or its first
// child element; the reader is left on the token after the text.
QString readValueText(QXmlStreamReader& reader)
{
    QString value;
    // Collects consecutive character tokens and stops at the first other token, e.g.
    // "<Major>1</Major>" gives "1" with the reader on the end element of Major.
    while (reader.readNext() == QXmlStreamReader::Characters)
        value += reader.text();
    return value;
}

} // namespace

// The process-wide registry is a static object, so it exists before main runs.
CommandManager CommandManager::itsInstance;

CommandManager* CommandManager::instance()
{
    return &itsInstance;
}

CommandManager::CommandManager() = default;

CommandManager::~CommandManager() = default;

void CommandManager::registerCommandSet(CommandSet* set)
{
    itsRootSet.addSet(set);
}

void CommandManager::registerCommand(const QString& name, IComObject* command)
{
    itsRootSet.addCommand(name, command);
}

void CommandManager::unregisterCommands()
{
    itsRootSet.clear();
}

CommandSet* CommandManager::commandSet()
{
    return &itsRootSet;
}

CommandInfo* CommandManager::convertToCommandInfo(QString xml)
{
    QXmlStreamReader reader(xml);
    if (!moveToTelegramRoot(reader))
        return nullptr;

    // Held in a unique_ptr so every early return frees it; "Unknown" stays as the name only until
    // the command element is read.
    std::unique_ptr<CommandInfo> info(new CommandInfo(QStringLiteral("Unknown")));
    const QXmlStreamAttributes attributes = reader.attributes();
    // Each of the four root attributes becomes a property, Trace and Pid typed hex and the other
    // two text; a missing attribute fails the whole conversion.
    const struct
    {
        const QString& name;
        const QString& type;
    } rootProperties[] = {{TraceAttribute, HexType},
                          {PidAttribute, HexType},
                          {CallingTypeAttribute, TextType},
                          {TelegramTypeAttribute, TextType}};
    for (const auto& property : rootProperties) {
        if (!attributes.hasAttribute(property.name))
            return nullptr;
        info->addProperty(property.name, attributes.value(property.name).toString(), property.type, false);
    }

    if (!moveToCommandElement(reader, &info->comment))
        return nullptr;
    info->name = reader.name().toString();

    // Token by token: readNextStartElement() would read on past the end of
    // the document, which the reader takes for an error.
    while (!reader.atEnd()) {
        // Every start element below the command element becomes a property, at any depth; end
        // elements and text between elements are skipped. Example: <Major
        // OutProperty="True">1</Major> gives property Major, value "1", type hex, out-property.
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString propertyName = reader.name().toString();
        const QXmlStreamAttributes propertyAttributes = reader.attributes();
        // Without a type attribute the property counts as hexadecimal.
        const QString type = propertyAttributes.hasAttribute(QStringLiteral("type"))
                                 ? propertyAttributes.value(QStringLiteral("type")).toString()
                                 : HexType;
        // Whatever its value says: "False" marks an out-property too.
        const bool outProperty = propertyAttributes.hasAttribute(QStringLiteral("OutProperty"));
        info->addProperty(propertyName, readValueText(reader), type, outProperty);
    }
    // A telegram that breaks off or is no XML further on would yield an info
    // that silently lacks properties.
    if (reader.hasError())
        return nullptr;
    return info.release();
}

IComObject* CommandManager::convertToComObject(QString xml)
{
    QXmlStreamReader reader(xml);
    // Searches forward through start elements until one named Telegram; null when the document
    // ends first.
    while (!(reader.isStartElement() && reader.name() == TelegramElement)) {
        if (reader.atEnd())
            return nullptr;
        reader.readNextStartElement();
    }

    const QXmlStreamAttributes attributes = reader.attributes();
    if (!attributes.hasAttribute(CallingTypeAttribute) || !attributes.hasAttribute(TraceAttribute))
        return nullptr;
    const QStringRef callingTypeText = attributes.value(CallingTypeAttribute);
    // An unknown calling type does not fail the conversion; the object is marked after it has read
    // the telegram.
    const bool unknownCallingType =
        callingTypeText != QLatin1String("FireAndForget") && callingTypeText != QLatin1String("RequestAndResponse");
    bool traceOk = false;
    // Base 16, so "40000000" yields 0x40000000; any text that is no hex number fails the
    // conversion.
    const unsigned int tracePattern = attributes.value(TraceAttribute).toUInt(&traceOk, 16);
    if (!traceOk)
        return nullptr;

    QString comment;
    if (!moveToCommandElement(reader, &comment))
        return nullptr;
    // An unknown command name gives a null object, which the dynamic_cast below turns into a null
    // result.
    std::unique_ptr<IComObject> object(itsRootSet.createObject(reader.name().toString()));
    auto* xmlSerializable = dynamic_cast<IXmlSerializable*>(object.get());
    // The object reads its own properties from the reader, which stands on the command element.
    if (!xmlSerializable || !xmlSerializable->xmlDeserialize(&reader))
        return nullptr;

    // Set after xmlDeserialize, so it overrides whatever calling type the object read; the value
    // stored is 255.
    if (unknownCallingType)
        object->setCallingType(static_cast<IComObject::CallingType>(UnknownTelegram));
    object->setTracePattern(tracePattern);
    // An empty or absent Comment leaves the object's own comment untouched.
    if (!comment.isEmpty())
        object->setComment(comment);
    return object.release();
}

IComObject* CommandManager::convertToComObject(CommandInfo* commandInfo)
{
    KEL_ASSERT_NOT_NULL(commandInfo);
    std::unique_ptr<IComObject> object(itsRootSet.createObject(commandInfo->name));
    if (!object)
        return nullptr;
    if (!commandInfo->comment.isEmpty())
        object->setComment(commandInfo->comment);
    QString xml = convertToXml(object.get());
    // Only the telegram text is carried on; the object returned is a new one built from the edited
    // text.
    object.reset();
    if (xml.isEmpty() || !updateTelegram(&xml, commandInfo))
        return nullptr;
    return convertToComObject(xml);
}

QString CommandManager::convertToXml(IComObject* comObject)
{
    KEL_ASSERT_NOT_NULL(comObject);
    auto* xmlSerializable = dynamic_cast<IXmlSerializable*>(comObject);
    if (!xmlSerializable)
        return QString();
    QString text;
    QXmlStreamWriter writer(&text);
    writer.setAutoFormatting(true);
    // Always written as a request telegram, whatever the object is.
    return xmlSerializable->xmlSerialize(&writer, RequestTelegram) ? text : QString();
}

bool CommandManager::updateTelegram(QString* telegram, CommandInfo* commandInfo)
{
    KEL_ASSERT_NOT_NULL(telegram);
    KEL_ASSERT_NOT_NULL(commandInfo);
    QDomDocument document;
    if (!document.setContent(*telegram))
        return false;
    QDomElement root = document.documentElement();
    if (root.isNull() || root.tagName() != TelegramElement)
        return false;
    // An empty name would select the first child element of any name.
    if (commandInfo->name.isEmpty())
        return false;
    QDomElement command = root.firstChildElement(commandInfo->name);
    if (command.isNull())
        return false;

    // Each of the four attributes must exist both on the telegram root and in the info; the edits
    // happen on the parsed copy, so an early false leaves the caller's text as it was.
    for (const QString& attribute : {PidAttribute, CallingTypeAttribute, TelegramTypeAttribute, TraceAttribute}) {
        if (!root.hasAttribute(attribute) || !commandInfo->containsProperty(attribute))
            return false;
        root.setAttribute(attribute, commandInfo->getPropertyValue(attribute));
    }
    // Only the direct children of the command element are visited, and each must be a property of
    // the info.
    for (QDomNode node = command.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (!commandInfo->containsProperty(node.nodeName()))
            return false;
        const QString value = commandInfo->getPropertyValue(node.nodeName());
        // An element written empty has no text child; one is added so the value has a node to go
        // into. With an empty value and no child, the call below acts on a null node and changes
        // nothing.
        if (node.firstChild().isNull() && !value.isEmpty())
            node.appendChild(document.createTextNode(QString()));
        node.firstChild().setNodeValue(value);
    }
    *telegram = document.toString(1);
    return true;
}

CommandInfo* CommandManager::createCommand(QString name)
{
    // The fresh object is freed when the function returns; only its request telegram is turned
    // into the info.
    std::unique_ptr<IComObject> object(itsRootSet.createObject(name));
    if (!object)
        return nullptr;
    const QString text = convertToXml(object.get());
    return text.isEmpty() ? nullptr : convertToCommandInfo(text);
}

unsigned char CommandManager::getTelegramType(QString* telegram)
{
    KEL_ASSERT_NOT_NULL(telegram);
    QDomDocument document;
    if (!document.setContent(*telegram))
        return UnknownTelegram;
    const QDomElement root = document.documentElement();
    if (root.isNull() || root.tagName() != TelegramElement || !root.hasAttribute(TelegramTypeAttribute))
        return UnknownTelegram;
    const QString type = root.attribute(TelegramTypeAttribute);
    // Only the exact texts "Request" and "Response" are recognised; any other value gives
    // UnknownTelegram.
    if (type == QLatin1String("Request"))
        return RequestTelegram;
    if (type == QLatin1String("Response"))
        return ResponseTelegram;
    return UnknownTelegram;
}

} // namespace Communication
} // namespace KelCore
