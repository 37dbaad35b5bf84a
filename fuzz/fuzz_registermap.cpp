// SPDX-License-Identifier: GPL-3.0-or-later
// Register map files: byte 0 bit 0 says whether named buses become bus
// registers, the rest is the map's XML. Whatever the reader accepts is then
// put to use: infos, masks and texts of every description, and a register
// cache over a register node that reads, writes and modifies every register
// of the map on a fake device. Any input must end in an error or a usable
// map, never in a fatal assertion or undefined behaviour (shifts included).

#include "Communication/I2c/i2ccomobjectprovider.h"
#include "Communication/iccomcore.h"
#include "Communication/iregisterinfo.h"
#include "Communication/registervalue.h"
#include "Register/registerbusdescription.h"
#include "Register/registercache.h"
#include "Register/registerdescription.h"
#include "Register/registerset.h"
#include "fakeregisterbus.h"
#include "fuzzinput.h"

#include <QByteArray>

namespace {

using namespace KelCore::Communication;
using namespace KelCore::Register;

volatile uint32_t theSink;

// The register node's commands as a register set asks for them.
void configure(I2c::I2cComObjectProvider* provider, const RegisterSet& set)
{
    const int valueBytes = set.valueBitWidth() > 0 ? (set.valueBitWidth() + 7) / 8 : 1;
    const int addressBytes = set.addressBitWidth() > 0 ? (set.addressBitWidth() + 7) / 8 : 1;
    provider->setConfiguration(0x40, static_cast<unsigned char>(valueBytes), static_cast<unsigned char>(addressBytes),
                               set.addressEndianess(), set.valueEndianess());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const bool busRegisters = input.takeByte() & 1;
    const QByteArray xml(reinterpret_cast<const char*>(input.current()), int(input.remaining()));

    RegisterSet set;
    if (!set.loadDescriptionsFromXml(xml, busRegisters)) {
        theSink = theSink + uint32_t(set.error().message().size());
        return 0;
    }

    for (RegisterDescription* description : set.descriptions(RegisterDescription::AllTypes)) {
        unsigned int readMask = 0;
        unsigned int writeMask = 0;
        description->calculateReadWriteMask(&readMask, &writeMask);
        theSink = theSink + readMask + writeMask + uint32_t(description->numberOfBits())
                  + uint32_t(description->toString().size() + description->regInfo()->key().size());
        for (RegisterBusDescription* bus : description->busDescriptions())
            theSink = theSink + uint32_t(bus->lsb() + bus->bitWidth() + bus->refRegisterLsb());
    }

    FakeRegisterBus bus;
    I2c::I2cComObjectProvider provider;
    configure(&provider, set);
    IcComCore core(&bus, &provider);
    core.setRegisterSet(&set);
    RegisterCache cache;
    cache.setCommunication(&core);
    // A device whose first registers hold all ones.
    for (unsigned int address = 0; address < 512; ++address)
        bus.memory[address] = 0xFFFFFFFFu;

    const QList<IRegisterInfo*> infos = set.registerInfos();
    for (IRegisterInfo* info : infos) {
        RegisterValue value;
        cache.readRegister(info, &value, true);
        cache.readFromCache(info, &value);
        theSink = theSink + value.value();
        if (!info->isReadOnly()) {
            RegisterValue written(0xA5A5A5A5u);
            cache.writeRegister(info, &written);
        }
        if (!info->isReadOnly() && !info->isWriteOnly()) {
            RegisterValue bits(0x0F0F0F0Fu);
            RegisterValue mask(0x00FF00FFu);
            cache.modifyRegister(info, &bits, &mask);
        }
    }
    QList<IRegisterValue*> values;
    QList<RegisterValue> storage;
    for (int i = 0; i < infos.size(); ++i)
        storage.append(RegisterValue());
    for (RegisterValue& value : storage)
        values.append(&value);
    QList<IRegisterInfo*> list = infos;
    cache.readRegisterList(&list, &values, true, true);
    cache.setCommunication(nullptr);
    core.setRegisterSet(nullptr);
    return 0;
}
