// SPDX-License-Identifier: GPL-3.0-or-later
// Telegram XML from anywhere (a trace file, a user's edit) through the
// command registry holding every command of the EVM stack and the sensor's
// commands of the program: the telegram
// type, the CommandInfo and the com object made of it, the object made of
// that info, the telegram updated from it, and the viewer that shows it.
// Whatever was accepted is written out again as telegram and request payload.

#include "Commands/evmcommandsets.h"
#include "Communication/commandinfo.h"
#include "Communication/commandmanager.h"
#include "Communication/comstream.h"
#include "Communication/icomobject.h"
#include "Communication/iserializable.h"
#include "Tracing/tracepattern.h"
#include "Tracing/traceviewer.h"
#include "fuzzinput.h"
#include "sensorcommandset.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace {

using namespace KelCore::Communication;

volatile uint32_t theSink;

CommandManager* registry()
{
    static CommandManager* manager = [] {
        KelRasPi::Commands::registerEvmCommandSets();
        registerSensorCommandSet();
        return CommandManager::instance();
    }();
    return manager;
}

// What a stream would do with an object made of a telegram: write its
// telegram and its request payload.
void sendOut(IComObject* object)
{
    if (!object)
        return;
    theSink = theSink + uint32_t(registry()->convertToXml(object).size());
    auto* serializable = dynamic_cast<ISerializable*>(object);
    const unsigned int size = serializable ? serializable->serializeSize() : 0;
    // A stream refuses what exceeds its payload capacity before serializing.
    if (serializable && size <= static_cast<unsigned int>(ComStream::PayloadCapacity)) {
        QByteArray wire(int(size) + 1, '\0');
        serializable->serialize(reinterpret_cast<unsigned char*>(wire.data()), size);
        theSink = theSink + uint32_t(wire.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CommandManager* manager = registry();
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));

    theSink = theSink + CommandManager::getTelegramType(&text);
    unsigned int pattern = 0;
    theSink = theSink + uint32_t(KelCore::Tracing::TracePattern::read(text, &pattern)) + pattern;

    std::unique_ptr<IComObject> direct(manager->convertToComObject(text));
    sendOut(direct.get());

    std::unique_ptr<CommandInfo> info(manager->convertToCommandInfo(text));
    if (info) {
        std::unique_ptr<IComObject> rebuilt(manager->convertToComObject(info.get()));
        sendOut(rebuilt.get());
        // The info's values written into a fresh telegram of its command.
        std::unique_ptr<IComObject> prototype(manager->commandSet()->createObject(info->name));
        if (prototype) {
            QString fresh = manager->convertToXml(prototype.get());
            theSink = theSink + uint32_t(manager->updateTelegram(&fresh, info.get()));
        }
        CommandInfo copy(*info);
        theSink = theSink + uint32_t(copy.equals(info.get()));
    }

    // The fuzzed text as a telegram to update with a known command's values.
    std::unique_ptr<CommandInfo> known(manager->createCommand(QStringLiteral("UploadFile")));
    if (known) {
        QString updated = text;
        theSink = theSink + uint32_t(manager->updateTelegram(&updated, known.get()));
    }

    KelCore::Tracing::TraceViewer viewer;
    theSink = theSink + uint32_t(viewer.trace(text)) + uint32_t(viewer.getTracedProperties().size());
    return 0;
}
