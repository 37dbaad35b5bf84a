// SPDX-License-Identifier: GPL-3.0-or-later
// I2C telegrams read from a file: the first byte picks the command, the rest
// is the XML text handed to its xmlDeserialize.

#include "Communication/I2c/i2cblockreadregistercomobject.h"
#include "Communication/I2c/i2cconfigcomobject.h"
#include "Communication/I2c/i2cmodifyregistercomobject.h"
#include "Communication/I2c/i2creadregistercomobject.h"
#include "Communication/I2c/i2cwriteregistercomobject.h"
#include "fuzzcheck.h"
#include "fuzzinput.h"

#include <QByteArray>
#include <QScopedPointer>
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

using namespace KelCore::Communication;
using namespace KelCore::Communication::I2c;

volatile uint32_t theSink;

QString telegramOf(IXmlSerializable* xml, unsigned int type)
{
    QString out;
    QXmlStreamWriter writer(&out);
    xml->xmlSerialize(&writer, type);
    return out;
}

QByteArray wireOf(SerializableComObject* command)
{
    const unsigned int size = command->serializeSize();
    if (size > 4096)
        return QByteArray();
    QByteArray wire(int(size), '\0');
    if (!command->serialize(reinterpret_cast<unsigned char*>(wire.data()), size))
        return QByteArray("(not serialized)");
    return wire;
}

// Positions a reader on the command's element, as a telegram reader hands it
// over: inside <Telegram> when there is one.
bool enterTelegram(QXmlStreamReader& reader)
{
    if (!reader.readNextStartElement())
        return false;
    return reader.name() != QLatin1String("Telegram") || reader.readNextStartElement();
}

SerializableComObject* commandFor(uint8_t selector)
{
    const auto be = IRegisterComObject::BigEndian;
    switch (selector % 5) {
    case 0:
        return new I2cWriteRegisterComObject(0x41, 0x10, 1, 0, 1, 1, be, be);
    case 1:
        return new I2cReadRegisterComObject(0x41, 0x10, 0, 1, 2, be, be);
    case 2:
        return new I2cModifyRegisterComObject(0x41, 0x10, 1, 0xFF, 0, 1, 1, be, be);
    case 3:
        return new I2cBlockReadRegisterComObject(0x41, 0x10, 1, 1, 4, nullptr, 0, be, be);
    default:
        return new I2cConfigComObject(3, 0xFF, 3400000, 0x81, 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t selector = input.takeByte();
    QScopedPointer<SerializableComObject> command(commandFor(selector));
    IXmlSerializable* xml = dynamic_cast<IXmlSerializable*>(command.data());
    const QByteArray text(reinterpret_cast<const char*>(input.current()), int(input.remaining()));

    QXmlStreamReader reader(text);
    if (!enterTelegram(reader) || !xml->xmlDeserialize(&reader))
        return 0;

    // What was accepted must go out again, as telegram and on the wire, and
    // the telegram must read back into the same command: every property is
    // in it, so equal telegrams and equal wire bytes mean equal commands.
    const QByteArray wire = wireOf(command.data());
    theSink = theSink + uint32_t(wire.size());
    for (unsigned int type = 0; type < 2; ++type) {
        const QString telegram = telegramOf(xml, type);
        theSink = theSink + uint32_t(telegram.size());
        // Responses carry the read data only for the reading commands.
        if (type == 1 && selector % 5 != 1 && selector % 5 != 3)
            continue;
        QScopedPointer<SerializableComObject> copy(commandFor(selector));
        IXmlSerializable* copyXml = dynamic_cast<IXmlSerializable*>(copy.data());
        QXmlStreamReader back(telegram);
        KEL_FUZZ_CHECK(enterTelegram(back) && copyXml->xmlDeserialize(&back),
                       "a telegram written from an accepted one is refused");
        KEL_FUZZ_CHECK(telegramOf(copyXml, type) == telegram, "the telegram changes on its way back");
        KEL_FUZZ_CHECK(wireOf(copy.data()) == wire, "the wire bytes change on the telegram's way back");
    }
    return 0;
}
