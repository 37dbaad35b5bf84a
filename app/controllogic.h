// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CONTROLLOGIC_H
#define CONTROLLOGIC_H

#include "Communication/nodestatecontext.h"
#include "Tools/delegate.h"
#include "Tracing/tracer.h"
#include "evmstacksetup.h"
#include "intents/iintentexecutor.h"
#include "kelerror.h"

#include <QList>
#include <QObject>

namespace KelRasPi {
class RasPiStreamCommunicationStack;
}

namespace KelGui {
namespace Intents {
class IIntentExecuteParameter;
class Intent;
} // namespace Intents
} // namespace KelGui

namespace KelCore {
namespace Communication {
class ComStream;
class IRegisterCommunication;
class NodeStateManager;
} // namespace Communication
namespace Register {
class RegisterSet;
}
} // namespace KelCore

// Owns the stack to the evaluation module and reports when the sensor module
// becomes usable (its stream opens) and when it stops being usable. It also
// owns the program's menu commands (intents, see ControlLogic::IntentTable)
// and carries out "intExit"; the main window carries out the others.
//
// The register channel (the stack's node "IcComCore") is supervised too: its
// opening and closing reach the two delegates, and every closing releases
// the register-linked controls. The channel opens only while a register set
// is installed (the Registers window does that); by default there is none.
//
// Both streams carry a tracer (controlTracer(), moduleTracer()) that records
// and shows nothing until a window or a recording asks for it: the viewers
// start disabled, so an idle tracer costs the streams nothing.
class ControlLogic : public QObject, public KelGui::Intents::IIntentExecutor
{
    Q_OBJECT
    Q_INTERFACES(KelGui::Intents::IIntentExecutor)

public:
    struct IntentRow
    {
        const char* name;
        const char* text; // UTF-8
        const char* description;
    };
    // The program's menu commands, in the order they are created.
    static const QList<IntentRow>& intentTable();

    // The register channel's chip check: IC_ID (0x90) must read 0x8E.
    static constexpr uint32_t IcCheckAddress = 0x90;
    static constexpr uint32_t IcCheckValue = 0x8E;
    static constexpr uint32_t IcCheckMask = 0xFFFFFFFF;

    ControlLogic();
    ~ControlLogic() override;

    void initialize();
    void startSupervision();
    void stopSupervision();

    KelRasPi::RasPiStreamCommunicationStack* stack() const { return itsStack; }
    // The stack's channels (see RasPiStreamCommunicationStack); null when not there.
    KelCore::Communication::ComStream* moduleStream() const;
    KelCore::Communication::ComStream* controlStream() const;
    KelCore::Communication::NodeStateManager* stateManager(const QString& nodeName) const;
    // Gives the register channel a register map (not owned; it must stay
    // until removeRegisterSet) and the chip check that decides whether the
    // channel counts as open. Needs initialize().
    void installRegisterSet(KelCore::Register::RegisterSet* set, uint32_t checkAddress, uint32_t checkValue,
                            uint32_t checkMask);
    // Releases the register-linked controls, then takes the map out: the
    // channel closes, and the chip check is the default one again.
    void removeRegisterSet();
    // Where register-linked controls are connected: the stack's register
    // cache (virtual registers and named bit groups need it); null before
    // initialize().
    KelCore::Communication::IRegisterCommunication* registerCommunication() const;

    KelCore::Tracing::Tracer* controlTracer() { return &itsControlTracer; }
    KelCore::Tracing::Tracer* moduleTracer() { return &itsModuleTracer; }

    // Called when the register channel opens and closes; the main window binds them.
    KelCore::Tools::Delegate* communicationInitializedDelegate() { return &itsCommunicationInitializedDelegate; }
    KelCore::Tools::Delegate* communicationDeinitializedDelegate() { return &itsCommunicationDeinitializedDelegate; }

    // The one-line text of a deactivation the program did not ask for, with
    // the reason the channel's driver gives.
    static QString lossReport(const KelError& channelError);

signals:
    void tofModuleActivated();
    void tofModuleDeactivated();
    // Before the deactivation, when the module stream went down by itself (its
    // check failed, its channel vanished) rather than by stopSupervision.
    void tofModuleLost(const QString& report);

public slots:
    // "open": the initialized delegate; leaving "open" or "closing": the
    // deinitialized delegate; any state but "open": the controls are released.
    void onIcStateChanged(KelCore::Communication::NodeStateContext context, int previousState, int currentState);
    void onModuleStateChanged(KelCore::Communication::NodeStateContext context, int previousState, int currentState);
    // Ends the event loop without asking; the main window goes with it.
    void intExit_execute(KelGui::Intents::IIntentExecuteParameter* parameter);

private:
    KelCore::Tools::Delegate itsCommunicationInitializedDelegate;
    KelCore::Tools::Delegate itsCommunicationDeinitializedDelegate;
    // The product id, sensor address and I2C configuration the recorder uses too.
    EvmStackSetup itsSetup;
    // Before the stack: they must outlive its streams.
    KelCore::Tracing::Tracer itsControlTracer;
    KelCore::Tracing::Tracer itsModuleTracer;
    KelRasPi::RasPiStreamCommunicationStack* itsStack;
    QMetaObject::Connection itsIcConnection;
    QMetaObject::Connection itsModuleConnection;
    QList<KelGui::Intents::Intent*> itsIntents;
    bool itsStopping;
};

#endif // CONTROLLOGIC_H
