// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef RASPICONTROLCOMMANDSET_H
#define RASPICONTROLCOMMANDSET_H

#include "Communication/commandset.h"

namespace KelRasPi {
namespace Commands {

// The commands of the EVM's own software by the names of their telegrams:
// "ConfigureModule", "GetActiveModule", "UpdateComManger" (so spelt in the
// telegram) and "UploadFile" (a one-packet upload of at most 1024 bytes).
class RasPiControlCommandSet : public KelCore::Communication::CommandSet
{
public:
    RasPiControlCommandSet();
};

} // namespace Commands
} // namespace KelRasPi

#endif // RASPICONTROLCOMMANDSET_H
