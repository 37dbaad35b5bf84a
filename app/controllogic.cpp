#include "controllogic.h"

#include "Communication/nodestate.h"
#include "Communication/nodestatemanager.h"
#include "intents/intent.h"
#include "intents/intentmanager.h"
#include "raspistreamcommunicationstack.h"

#include <QCoreApplication>

using KelCore::Communication::ComStream;
using KelCore::Communication::NodeState;
using KelCore::Communication::NodeStateContext;
using KelCore::Communication::NodeStateManager;
using KelGui::Intents::Intent;
using KelGui::Intents::IntentManager;
using KelRasPi::RasPiStreamCommunicationStack;

namespace {
const uint16_t EvmProductId = 0x0C08;
const uint8_t SensorI2cAddress = 0x40;
} // namespace

const QList<ControlLogic::IntentRow>& ControlLogic::intentTable()
{
    // clang-format off
    static const QList<IntentRow> table = {
        {"intExit",              "Exit",               "Quits this instance of the program"},
        {"intOpenAboutDialog",   "About Dialog",       "Opens the About Dialog"},
        {"intSaveConfiguration", "Save Configuration", "Saves the GUI configuration"},
        {"intLoadConfiguration", "Load Configuration", "Loads the GUI configuration"},
        {"intShowLogWindow",     "Show Log Window",    "Shows the log window"},
        // Users keep several set-ups: the same configuration in a file of their choice.
        {"intSaveConfigurationAs", "Save Configuration As\u2026", "Saves the GUI configuration to a file"},
        {"intOpenConfiguration",   "Open Configuration\u2026",    "Loads the GUI configuration from a file"},
    };
    // clang-format on
    return table;
}

ControlLogic::ControlLogic()
    : QObject(nullptr),
      // module 2, clock mode 2, clock speed 0, options 0
      itsI2cConfig(2, 2, 0, 0, 0x08000000),
      itsStack(new RasPiStreamCommunicationStack(this))
{
    IntentManager::instance()->registerExecutor(this);
    for (const IntentRow& row : intentTable())
        itsIntents.append(
            new Intent(row.name, QString::fromUtf8(row.text), QIcon(), QString::fromUtf8(row.description), 0));
}

ControlLogic::~ControlLogic()
{
    IntentManager::instance()->unregisterExecutor(this);
    qDeleteAll(itsIntents);
    itsIntents.clear();

    QObject::disconnect(itsModuleConnection);
    stopSupervision();
    itsStack->deinitialize();
    delete itsStack;
    itsStack = nullptr;
}

void ControlLogic::initialize()
{
    itsStack->setName(QStringLiteral("Default"));
    itsStack->initialize(EvmProductId, SensorI2cAddress, &itsI2cConfig, nullptr, nullptr, true);
    if (NodeStateManager* manager = itsStack->stateManager(RasPiStreamCommunicationStack::ModuleStreamNode))
        itsModuleConnection = connect(manager, &NodeStateManager::stateChanged, this,
                                      &ControlLogic::onModuleStateChanged);
}

void ControlLogic::startSupervision()
{
    if (itsStack->isInitialized())
        itsStack->setActive(true);
}

void ControlLogic::stopSupervision()
{
    if (itsStack && itsStack->isInitialized())
        itsStack->setActive(false);
}

ComStream* ControlLogic::moduleStream() const
{
    return itsStack->moduleStream();
}

ComStream* ControlLogic::controlStream() const
{
    return itsStack->controlStream();
}

NodeStateManager* ControlLogic::stateManager(const QString& nodeName) const
{
    NodeStateManager* manager = nullptr;
    return itsStack->tryGetStateManager(nodeName, &manager) ? manager : nullptr;
}

void ControlLogic::onModuleStateChanged(NodeStateContext, int, int currentState)
{
    if (currentState == NodeState::Open)
        emit tofModuleActivated();
    else
        emit tofModuleDeactivated();
}

void ControlLogic::intExit_execute(KelGui::Intents::IIntentExecuteParameter*)
{
    QCoreApplication::quit();
}
