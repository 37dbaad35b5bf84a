#include "controllogic.h"

#include "Communication/communicationstackelement.h"
#include "Communication/comstream.h"
#include "Communication/nodestatemanager.h"
#include "raspistreamcommunicationstack.h"

using KelCore::Communication::ComStream;
using KelCore::Communication::NodeStateContext;
using KelCore::Communication::NodeStateManager;

namespace {
const uint16_t EvmProductId = 0x0C08;
const uint8_t SensorI2cAddress = 0x40;
const int StateOpen = 2;
} // namespace

ControlLogic::ControlLogic()
    : QObject(nullptr),
      // module 2, clock mode 2, clock speed 0, options 0
      itsI2cConfig(2, 2, 0, 0, 0x08000000),
      itsStack(new KelRasPi::RasPiStreamCommunicationStack(this)),
      itsInitialized(true)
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
    NodeStateManager* manager = stateManager(QStringLiteral("MODULE_STREAM"));
    if (manager)
        itsModuleConnection = connect(manager, &NodeStateManager::stateChanged, this,
                                      &ControlLogic::onModuleStateChanged);
    itsInitialized = true;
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
    KelCore::Communication::CommunicationStackElement* element = itsStack->findElement(QStringLiteral("MODULE_STREAM"));
    return element ? dynamic_cast<ComStream*>(element->node()) : nullptr;
}

ComStream* ControlLogic::controlStream() const
{
    KelCore::Communication::CommunicationStackElement* element = itsStack->findElement(QStringLiteral("CONTROL_STREAM"));
    return element ? dynamic_cast<ComStream*>(element->node()) : nullptr;
}

NodeStateManager* ControlLogic::stateManager(const QString& nodeName) const
{
    NodeStateManager* manager = nullptr;
    return itsStack->tryGetStateManager(nodeName, &manager) ? manager : nullptr;
}

void ControlLogic::onModuleStateChanged(NodeStateContext, int, int currentState)
{
    if (currentState == StateOpen)
        emit tofModuleActivated();
    else
        emit tofModuleDeactivated();
}
