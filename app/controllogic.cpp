// SPDX-License-Identifier: GPL-3.0-or-later
#include "controllogic.h"

#include "Communication/communicationstackelement.h"
#include "Communication/icommunicationnode.h"
#include "Communication/iregistercommunication.h"
#include "Communication/nodestate.h"
#include "Communication/nodestatemanager.h"
#include "Tracing/traceviewer.h"
#include "controls/controlmanager.h"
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
        // A recorded measurement log played into the views like the module's frames.
        {"intOpenMeasurementLog",  "Open Measurement Log\u2026",  "Replays a recorded measurement log in the views"},
        // The register layer and the tracers, put to use.
        {"intShowRegisters",     "Registers",          "Shows the sensor's registers by name and lets you edit them"},
        {"intShowTelegramTrace", "Telegram Trace",     "Shows, records and replays the telegrams of the streams"},
        // Pictures of a scene for reports, numbers for a spreadsheet.
        {"intSaveViewAsPicture", "Save View as Picture\u2026", "Saves the views of the current tab as a PNG picture"},
        {"intCopyFrame",         "Copy Frame",         "Copies the current frame's zone distances and confidences as a table"},
    };
    // clang-format on
    return table;
}

ControlLogic::ControlLogic()
    : QObject(nullptr),
      itsControlTracer(nullptr),
      itsModuleTracer(nullptr),
      itsStack(new RasPiStreamCommunicationStack(this)),
      itsStopping(false)
{
    // An enabled viewer turns every exchange into a telegram; the trace
    // window enables them while it shows.
    itsControlTracer.viewer()->setEnabled(false);
    itsModuleTracer.viewer()->setEnabled(false);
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

    KelGui::Controls::ControlManager::instance()->releaseRegisterCommunication();
    QObject::disconnect(itsIcConnection);
    QObject::disconnect(itsModuleConnection);
    stopSupervision();
    itsStack->deinitialize();
    delete itsStack;
    itsStack = nullptr;
}

void ControlLogic::initialize()
{
    itsSetup.initialize(itsStack, &itsControlTracer, &itsModuleTracer, true);
    itsStack->setIcCheck(IcCheckAddress, IcCheckValue, IcCheckMask);
    if (NodeStateManager* manager = itsStack->stateManager(RasPiStreamCommunicationStack::IcComCoreNode))
        itsIcConnection = connect(manager, &NodeStateManager::stateChanged, this, &ControlLogic::onIcStateChanged);
    if (NodeStateManager* manager = itsStack->stateManager(RasPiStreamCommunicationStack::ModuleStreamNode))
        itsModuleConnection =
            connect(manager, &NodeStateManager::stateChanged, this, &ControlLogic::onModuleStateChanged);
    // No register set: the register channel stays closed until a user installs one.
    itsStack->setRegisterSet(nullptr);
}

void ControlLogic::startSupervision()
{
    if (itsStack->isInitialized())
        itsStack->setActive(true);
}

void ControlLogic::stopSupervision()
{
    if (itsStack && itsStack->isInitialized()) {
        itsStopping = true;
        itsStack->setActive(false);
        itsStopping = false;
    }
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

void ControlLogic::installRegisterSet(KelCore::Register::RegisterSet* set, uint32_t checkAddress, uint32_t checkValue,
                                      uint32_t checkMask)
{
    if (!itsStack->isInitialized())
        return;
    itsStack->setIcCheck(checkAddress, checkValue, checkMask);
    itsStack->setRegisterSet(set);
}

void ControlLogic::removeRegisterSet()
{
    // The controls' links point into the set.
    KelGui::Controls::ControlManager::instance()->releaseRegisterCommunication();
    if (!itsStack->isInitialized())
        return;
    itsStack->setRegisterSet(nullptr);
    itsStack->setIcCheck(IcCheckAddress, IcCheckValue, IcCheckMask);
}

KelCore::Communication::IRegisterCommunication* ControlLogic::registerCommunication() const
{
    KelCore::Communication::CommunicationStackElement* element =
        itsStack->findElement(QString::fromLatin1(RasPiStreamCommunicationStack::RegisterCacheNode));
    return element ? dynamic_cast<KelCore::Communication::IRegisterCommunication*>(element->node()) : nullptr;
}

void ControlLogic::onIcStateChanged(NodeStateContext, int previousState, int currentState)
{
    if (currentState == NodeState::Open) {
        itsCommunicationInitializedDelegate.invoke();
        return;
    }
    if (previousState == NodeState::Open || previousState == NodeState::Closing)
        itsCommunicationDeinitializedDelegate.invoke();
    // Also after a channel that never opened: no control may keep a link into a set that may be going away.
    KelGui::Controls::ControlManager::instance()->releaseRegisterCommunication();
}

void ControlLogic::onModuleStateChanged(NodeStateContext, int previousState, int currentState)
{
    if (currentState == NodeState::Open) {
        emit tofModuleActivated();
        return;
    }
    // The user cannot tell from the controls alone why measuring stopped.
    if (previousState == NodeState::Open && !itsStopping) {
        emit tofModuleLost(lossReport(itsStack->channelError()));
        // Both interfaces are on one USB device: the control side may be gone too.
        itsStack->checkControlChannelSoon();
    }
    emit tofModuleDeactivated();
}

QString ControlLogic::lossReport(const KelError& channelError)
{
    return EvmStackSetup::lossReport(channelError);
}

void ControlLogic::intExit_execute(KelGui::Intents::IIntentExecuteParameter*)
{
    QCoreApplication::quit();
}
