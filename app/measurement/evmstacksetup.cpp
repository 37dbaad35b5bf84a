// SPDX-License-Identifier: GPL-3.0-or-later
#include "evmstacksetup.h"

#include "Commands/evmcommandsets.h"
#include "kelerror.h"
#include "raspistreamcommunicationstack.h"
#include "sensorcommandset.h"

EvmStackSetup::EvmStackSetup()
    // module 2, clock mode 2, clock speed 0, options 0
    : itsI2cConfig(2, 2, 0, 0, 0x08000000)
{
}

void EvmStackSetup::initialize(KelRasPi::RasPiStreamCommunicationStack* stack, KelCore::Tracing::Tracer* controlTracer,
                               KelCore::Tracing::Tracer* moduleTracer, bool withRegisterCache)
{
    stack->setName(QStringLiteral("Default"));
    stack->initialize(EvmProductId, SensorI2cAddress, &itsI2cConfig, controlTracer, moduleTracer, withRegisterCache);
    KelRasPi::Commands::registerEvmCommandSets();
    registerSensorCommandSet();
}

QString EvmStackSetup::lossReport(const KelError& channelError)
{
    // The innermost record names what the device did; the outer ones only
    // repeat which layer passed it on.
    QString reason;
    for (KelError error = channelError; error.isError();
         error = error.hasInnerError() ? error.innerError() : KelError())
        if (!error.localMessage().isEmpty())
            reason = error.localMessage();
    if (reason.isEmpty())
        reason = QStringLiteral("the module stopped answering");
    return QStringLiteral("Module deactivated: ") + reason;
}
