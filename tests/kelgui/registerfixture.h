// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef REGISTERFIXTURE_H
#define REGISTERFIXTURE_H

// The register layer as the program builds it, over an in-memory device:
// the simulated sensor's register map, an IcComCore with the I2C command
// provider on a FakeRegisterBus (which carries out the register commands
// and logs them), and optionally a RegisterCache on top.

#include "Communication/I2c/i2ccomobjectprovider.h"
#include "Communication/iccomcore.h"
#include "Communication/iregisterinfo.h"
#include "Register/registercache.h"
#include "Register/registerset.h"

#include "fakeregisterbus.h"

#include <QString>

struct RegisterFixture
{
    static QString simulatorMap() { return QStringLiteral(KEL_SOURCE_DIR "/data/registermaps/nimbus-sim.xml"); }

    FakeRegisterBus bus;
    KelCore::Communication::I2c::I2cComObjectProvider provider;
    KelCore::Communication::IcComCore core{&bus, &provider};
    KelCore::Register::RegisterSet set;
    KelCore::Register::RegisterCache cache;

    RegisterFixture()
    {
        using KelCore::Communication::IRegisterComObject;
        provider.setConfiguration(0x40, 1, 2, IRegisterComObject::BigEndian, IRegisterComObject::BigEndian);
        loaded = set.loadDescriptions(simulatorMap(), true);
        core.setRegisterSet(&set);
        cache.setCommunication(&core);
    }

    ~RegisterFixture()
    {
        // The set goes last; nobody may point into it after.
        cache.setCommunication(nullptr);
        core.setRegisterSet(nullptr);
    }

    KelCore::Communication::IRegisterInfo* info(const char* id) const
    {
        return set.findRegisterInfo(QString::fromLatin1(id));
    }

    bool loaded = false;
};

#endif // REGISTERFIXTURE_H
