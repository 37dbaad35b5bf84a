#ifndef CONTROLLOGIC_H
#define CONTROLLOGIC_H

#include "Communication/I2c/i2cconfigcomobject.h"
#include "Communication/nodestatecontext.h"
#include "Tools/delegate.h"
#include "intents/iintentexecutor.h"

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
class NodeStateManager;
} // namespace Communication
} // namespace KelCore

// Owns the stack to the evaluation module and reports when the sensor module
// becomes usable (its stream opens) and when it stops being usable. It also
// owns the program's menu commands (intents, see ControlLogic::IntentTable)
// and carries out "intExit"; the main window carries out the others.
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

    // Called when the register channel opens and closes; the main window binds them.
    KelCore::Tools::Delegate* communicationInitializedDelegate() { return &itsCommunicationInitializedDelegate; }
    KelCore::Tools::Delegate* communicationDeinitializedDelegate() { return &itsCommunicationDeinitializedDelegate; }

signals:
    void tofModuleActivated();
    void tofModuleDeactivated();

public slots:
    void onModuleStateChanged(KelCore::Communication::NodeStateContext context, int previousState,
                              int currentState);
    // Ends the event loop without asking; the main window goes with it.
    void intExit_execute(KelGui::Intents::IIntentExecuteParameter* parameter);

private:
    KelCore::Tools::Delegate itsCommunicationInitializedDelegate;
    KelCore::Tools::Delegate itsCommunicationDeinitializedDelegate;
    KelCore::Communication::I2c::I2cConfigComObject itsI2cConfig;
    KelRasPi::RasPiStreamCommunicationStack* itsStack;
    QMetaObject::Connection itsModuleConnection;
    QList<KelGui::Intents::Intent*> itsIntents;
};

#endif // CONTROLLOGIC_H
