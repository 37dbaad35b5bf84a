// SPDX-License-Identifier: GPL-3.0-or-later
// EVM control commands: byte 0 picks the command (bits 0-1: upload, configure
// module, active module, communication manager) and the input (bit 2 clear:
// the rest is telegram XML for xmlDeserialize; set: byte 1 is the status and
// the rest the answer payload). Whatever was accepted is written out again
// as telegrams and, for XML input, as a request payload.

#include "Commands/configuremodulecomobject.h"
#include "Commands/getactivemodulescomobject.h"
#include "Commands/updatecommanagercomobject.h"
#include "Commands/uploadfilecomobject.h"
#include "fuzzinput.h"

#include <QByteArray>
#include <QScopedPointer>
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <memory>

namespace {

using namespace KelCore::Communication;
using namespace KelRasPi::Commands;

volatile uint32_t theSink;

SerializableComObject* commandFor(uint8_t selector)
{
    switch (selector & 3) {
    case 0:
        return new UploadFileComObject(QByteArray("seed"), 3, QStringLiteral("/home/kel/KEL_INSTALL.zip"), 6, 1024);
    case 1:
        return new ConfigureModuleComObject(QStringLiteral("module"), 1, 1);
    case 2:
        return new GetActiveModulesComObject(1);
    default:
        return new UpdateComManagerComObject(QStringLiteral("usb"));
    }
}

void writeTelegrams(IXmlSerializable* xml)
{
    for (unsigned int type = 0; type < 2; ++type) {
        QString out;
        QXmlStreamWriter writer(&out);
        xml->xmlSerialize(&writer, type);
        theSink = theSink + uint32_t(out.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t selector = input.takeByte();
    QScopedPointer<SerializableComObject> command(commandFor(selector));
    IXmlSerializable* xml = dynamic_cast<IXmlSerializable*>(command.data());

    if (selector & 4) {
        // An answer as the stream hands it over: the status first, the
        // payload only when the status left no error and an answer is due.
        command->setStatus(static_cast<char>(input.takeByte()));
        unsigned int length = 0;
        std::unique_ptr<uint8_t[]> payload = input.takeRest(&length);
        if (command->callingType() == IComObject::RequestAndResponse && !command->error().isError()
            && length <= command->deserializeSize()) {
            // The stream never hands out a null buffer.
            uint8_t none = 0;
            command->deserialize(length ? payload.get() : &none, length);
        }
        writeTelegrams(xml);
        return 0;
    }

    const QByteArray text(reinterpret_cast<const char*>(input.current()), int(input.remaining()));
    // Positioned on the command's element, as a telegram reader hands it over.
    QXmlStreamReader reader(text);
    if (!reader.readNextStartElement())
        return 0;
    if (reader.name() == QLatin1String("Telegram") && !reader.readNextStartElement())
        return 0;
    if (!xml->xmlDeserialize(&reader))
        return 0;

    // What was accepted must also go out again, as telegram and on the wire
    // (into a buffer of exactly its size, so that a sanitizer sees overruns).
    writeTelegrams(xml);
    const unsigned int wireSize = command->serializeSize();
    if (wireSize <= (1u << 20)) {
        std::unique_ptr<uint8_t[]> wire(new uint8_t[wireSize ? wireSize : 1]());
        command->serialize(wire.get(), wireSize);
        theSink = theSink + wire[0];
    }
    return 0;
}
