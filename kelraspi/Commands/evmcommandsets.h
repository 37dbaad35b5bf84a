// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef EVMCOMMANDSETS_H
#define EVMCOMMANDSETS_H

namespace KelCore {
namespace Communication {
class CommandManager;
}
} // namespace KelCore

namespace KelRasPi {
namespace Commands {

// Makes every command of the EVM stack known to the command registry, so
// that their telegrams can be shown, edited and replayed: the stream control
// commands (KelCom::Commands::StreamControlCommandSet), then the EVM control
// commands (RasPiControlCommandSet), then the I2C register commands of the
// register node (I2cRegisterCommandSet). The control logic calls it once at
// the end of its initialization:
//
//   KelRasPi::Commands::registerEvmCommandSets();
//
// A registry that knows these commands already is left as it is, so a
// second control logic in the same process registers nothing twice.
void registerEvmCommandSets(KelCore::Communication::CommandManager* manager = nullptr);

} // namespace Commands
} // namespace KelRasPi

#endif // EVMCOMMANDSETS_H
