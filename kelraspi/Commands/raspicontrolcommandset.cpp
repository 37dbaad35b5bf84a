// SPDX-License-Identifier: GPL-3.0-or-later
#include "raspicontrolcommandset.h"

#include "configuremodulecomobject.h"
#include "getactivemodulescomobject.h"
#include "updatecommanagercomobject.h"
#include "uploadfilecomobject.h"

namespace KelRasPi {
namespace Commands {

RasPiControlCommandSet::RasPiControlCommandSet()
{
    ConfigureModuleComObject configureModule(QString(), 0, 0);
    addCommand(QStringLiteral("ConfigureModule"), &configureModule);
    GetActiveModulesComObject getActiveModule(0);
    addCommand(QStringLiteral("GetActiveModule"), &getActiveModule);
    UpdateComManagerComObject updateComManager{QString()};
    addCommand(QStringLiteral("UpdateComManger"), &updateComManager);
    // With room for its header, so that the command made from the name can be
    // edited and sent; a maximum of 0 would refuse every packet.
    UploadFileComObject uploadFile(QByteArray(), 0, QString(), 0, UploadFileComObject::MaxPackageSize);
    addCommand(QStringLiteral("UploadFile"), &uploadFile);
}

} // namespace Commands
} // namespace KelRasPi
