#include "controllogic.h"

#include "Communication/nodestate.h"
#include "Communication/nodestatemanager.h"
#include "raspistreamcommunicationstack.h"

using KelCore::Communication::ComStream;
using KelCore::Communication::NodeState;
using KelCore::Communication::NodeStateContext;
using KelCore::Communication::NodeStateManager;
using KelRasPi::RasPiStreamCommunicationStack;

namespace {
const uint16_t EvmProductId = 0x0C08;
const uint8_t SensorI2cAddress = 0x40;
} // namespace

ControlLogic::ControlLogic()
    : QObject(nullptr),
      // module 2, clock mode 2, clock speed 0, options 0
      itsI2cConfig(2, 2, 0, 0, 0x08000000),
      itsStack(new RasPiStreamCommunicationStack(this))
{
}

ControlLogic::~ControlLogic()
{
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
