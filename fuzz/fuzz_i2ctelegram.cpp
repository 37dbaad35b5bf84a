// I2C telegrams read from a file: the first byte picks the command, the rest
// is the XML text handed to its xmlDeserialize.

#include "Communication/I2c/i2cblockreadregistercomobject.h"
#include "Communication/I2c/i2cconfigcomobject.h"
#include "Communication/I2c/i2cmodifyregistercomobject.h"
#include "Communication/I2c/i2creadregistercomobject.h"
#include "Communication/I2c/i2cwriteregistercomobject.h"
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
    QScopedPointer<SerializableComObject> command(commandFor(input.takeByte()));
    IXmlSerializable* xml = dynamic_cast<IXmlSerializable*>(command.data());
    const QByteArray text(reinterpret_cast<const char*>(input.current()), int(input.remaining()));

    // Positioned on the first element, as a telegram reader hands it over.
    QXmlStreamReader reader(text);
    if (!reader.readNextStartElement())
        return 0;
    if (reader.name() == QLatin1String("Telegram") && !reader.readNextStartElement())
        return 0;
    if (!xml->xmlDeserialize(&reader))
        return 0;

    // What was accepted must also go out again, as telegram and on the wire.
    for (unsigned int type = 0; type < 2; ++type) {
        QString out;
        QXmlStreamWriter writer(&out);
        xml->xmlSerialize(&writer, type);
        theSink = theSink + uint32_t(out.size());
    }
    const unsigned int wireSize = command->serializeSize();
    if (wireSize <= 4096) {
        QByteArray wire(int(wireSize), '\0');
        command->serialize(reinterpret_cast<unsigned char*>(wire.data()), wireSize);
        theSink = theSink + uint32_t(wire.size());
    }
    return 0;
}
