// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef COMMANDMANAGER_H
#define COMMANDMANAGER_H

#include "commandset.h"

#include <QString>

namespace KelCore {
namespace Communication {

class CommandInfo;
class IComObject;

// The command registry: every command of the program by name, and the
// conversions between a com object, its XML telegram and its CommandInfo.
//
// A telegram is what a command's xmlSerialize writes:
//
//   <Telegram Pid="67" CallingType="RequestAndResponse" TelegramType="Response" Trace="40000000">
//       <Comment>optional</Comment>
//       <FirmwareNumber>
//           <Major OutProperty="True">1</Major>
//           ...
//       </FirmwareNumber>
//   </Telegram>
//
// The command element's name is the name the command is registered under.
// Telegrams are turned back into objects through the registered prototype
// of that name, which reads its own properties (xmlDeserialize).
//
// Conversions report failure only by their result (null, false, an empty
// text, UnknownTelegram); whatever they return belongs to the caller. Null
// arguments are programming errors (fatal). The registry takes no locks:
// commands are registered at start-up, before any conversion.
class CommandManager
{
public:
    // getTelegramType
    static constexpr unsigned char RequestTelegram = 0;
    static constexpr unsigned char ResponseTelegram = 1;
    static constexpr unsigned char UnknownTelegram = 255;

    // The process-wide registry.
    static CommandManager* instance();

    // An empty registry (tests make their own; the program uses instance()).
    CommandManager();
    CommandManager(const CommandManager&) = delete;
    CommandManager& operator=(const CommandManager&) = delete;
    virtual ~CommandManager();

    // The registry keeps a copy (of the set) or a clone (of the command).
    void registerCommandSet(CommandSet* set);
    void registerCommand(const QString& name, IComObject* command);
    void unregisterCommands();
    // The root set, owned by the registry.
    CommandSet* commandSet();

    // The info of a telegram, or null when the text is no well-formed
    // telegram with the four root attributes and a command element.
    virtual CommandInfo* convertToCommandInfo(QString xml);
    // A new object of the telegram's command, with the telegram's calling
    // type (255 for one that is neither "FireAndForget" nor
    // "RequestAndResponse"), trace pattern and comment; null when the
    // command is unknown or refuses the telegram.
    virtual IComObject* convertToComObject(QString xml);
    // The prototype of the info's name writes its request telegram, the
    // info's values replace those in it, and a new object reads them back.
    virtual IComObject* convertToComObject(CommandInfo* commandInfo);
    // The object's request telegram; empty for an object without XML form.
    virtual QString convertToXml(IComObject* comObject);
    // Writes the info's values into the telegram: the four root attributes
    // and every property element of the command. False, leaving the text
    // unchanged, when the text is no telegram of the info's command or the
    // info lacks one of those values.
    virtual bool updateTelegram(QString* telegram, CommandInfo* commandInfo);
    // The info of a fresh object of that name (its request telegram), or null.
    virtual CommandInfo* createCommand(QString name);

    // RequestTelegram, ResponseTelegram or UnknownTelegram.
    static unsigned char getTelegramType(QString* telegram);

private:
    static CommandManager itsInstance;

    CommandSet itsRootSet;
};

} // namespace Communication
} // namespace KelCore

#endif // COMMANDMANAGER_H
