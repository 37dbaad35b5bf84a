// SPDX-License-Identifier: GPL-3.0-or-later
#include "evmcommandsets.h"

#include "Commands/streamcontrolcommandset.h"
#include "Communication/I2c/i2cregistercommandset.h"
#include "Communication/commandmanager.h"
#include "raspicontrolcommandset.h"

namespace KelRasPi {
namespace Commands {

void registerEvmCommandSets(KelCore::Communication::CommandManager* manager)
{
    // A null manager means the process-wide registry, which is what the header's default argument
    // selects.
    if (!manager)
        manager = KelCore::Communication::CommandManager::instance();
    // One command name from each of the three sets stands for that whole set. The function returns
    // early only when all three names are known; if any one is missing, all three sets are
    // registered.
    const QStringList known = manager->commandSet()->commandNames();
    if (known.contains(QStringLiteral("FirmwareNumber")) && known.contains(QStringLiteral("UploadFile"))
        && known.contains(QStringLiteral("I2cReadRegister")))
        return;
    // The registry keeps copies: the sets here go at the end of the scope.
    KelCom::Commands::StreamControlCommandSet streamControl;
    manager->registerCommandSet(&streamControl);
    RasPiControlCommandSet evmControl;
    manager->registerCommandSet(&evmControl);
    KelCore::Communication::I2c::I2cRegisterCommandSet registers;
    manager->registerCommandSet(&registers);
}

} // namespace Commands
} // namespace KelRasPi
