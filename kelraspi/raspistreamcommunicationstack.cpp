// SPDX-License-Identifier: GPL-3.0-or-later
#include "raspistreamcommunicationstack.h"

#include "Communication/Control/firmwarenumbercomobject.h"
#include "Communication/communicationstackelement.h"
#include "Communication/comstream.h"
#include "Communication/iccomcore.h"
#include "Communication/icomexecutor.h"
#include "Communication/icommunicationnode.h"
#include "Communication/nodestate.h"
#include "Communication/nodestatemanager.h"
#include "Communication/registerinfostd.h"
#include "Communication/registervalue.h"
#include "HidDevice/hidcomdeviceinfo.h"
#include "HidDevice/hiddevicesettings.h"
#include "Register/registercache.h"
#include "Register/registerset.h"
#include "Serial/serialcomdriver.h"
#include "Tracing/tracer.h"
#include "Tracing/traceviewer.h"
#include "evmusbids.h"
#include "hidcomdriver.h"
#include "kelassert.h"
#include "kelhidpacketformatter.h"

#include <QStringList>
#include <QTimer>

using KelCom::Serial::SerialComDriver;
using KelCore::Communication::ComStream;
using KelCore::Communication::IcComCore;
using KelCore::Communication::IComExecutor;
using KelCore::Communication::IRegisterCommunication;
using KelCore::Communication::NodeState;
using KelCore::Communication::NodeStateContext;
using KelCore::Communication::NodeStateManager;
using KelCore::Communication::RegisterInfoStd;
using KelCore::Communication::RegisterValue;

namespace KelRasPi {

namespace {
using Stack = RasPiStreamCommunicationStack;
const char* const ControlHid = Stack::ControlHidNode;
const char* const ControlStream = Stack::ControlStreamNode;
const char* const ModuleHid = Stack::ModuleHidNode;
const char* const ModuleStream = Stack::ModuleStreamNode;
// Trace pattern of the chip check's register read.
const unsigned int IcCheckTracePattern = 0x100000;

KelHid::HidComDriver* createHidDriver(uint16_t productId, int interfaceNumber, int usage, const QString& serialNumber)
{
    KelHid::HidComDeviceInfo info(EVM_USB_VENDOR_ID, productId);
    info.setInterfaceNumber(interfaceNumber);
    info.setUsage(usage);
    // A device info with a serial number makes the driver match it.
    if (!serialNumber.isEmpty())
        info.setSerialNr(serialNumber.toStdWString().c_str());
    auto* driver = new KelHid::HidComDriver(info);
    driver->setSettings(KelHid::HidDeviceSettings(0, 0));
    return driver;
}
} // namespace

RasPiStreamCommunicationStack::RasPiStreamCommunicationStack(QObject* parent)
    : CommunicationStack(parent),
      itsIsInitialized(false),
      itsI2cAddress(0),
      itsIcCheckRegister(0),
      itsIcCheckValue(0),
      itsIcCheckMask(0xFFFFFFFFu),
      configObject(nullptr),
      itsControlFormatter(nullptr),
      itsModuleFormatter(nullptr),
      itsLongOperation(false),
      itsSavedReadTimeout(0),
      itsSavedWriteTimeout(0),
      itsControlTracer(nullptr),
      itsModuleTracer(nullptr)
{
    qRegisterMetaType<NodeStateContext>("KelCore::Communication::NodeStateContext");
}

RasPiStreamCommunicationStack::~RasPiStreamCommunicationStack()
{
    deinitialize();
}

void RasPiStreamCommunicationStack::initialize(uint16_t productId, uint8_t i2cAddress,
                                               KelCore::Communication::IComObject* configObject,
                                               KelCore::Tracing::Tracer* controlTracer,
                                               KelCore::Tracing::Tracer* moduleTracer, bool withRegisterCache)
{
    KEL_ASSERT(!itsIsInitialized, "CommunicationStack is already initialized.");
    KEL_ASSERT_NOT_NULL(configObject);

    setName(QStringLiteral("Default"));
    itsI2cAddress = i2cAddress;
    this->configObject = configObject;

    KelHid::HidComDriver* controlHid =
        createHidDriver(productId, EVM_CONTROL_INTERFACE, EVM_CONTROL_USAGE, itsSerialNumber);
    insertNode(QString::fromLatin1(ControlHid), controlHid, QString());
    itsControlFormatter = new KelHid::KelHIDPacketFormatter();
    controlHid->setPacketFormatter(itsControlFormatter);

    auto* controlStream = new ComStream(controlHid, ComStream::theImmediateFlushPolicy);
    insertNode(QString::fromLatin1(ControlStream), controlStream, QString::fromLatin1(ControlHid));

    KelHid::HidComDriver* moduleHid =
        createHidDriver(productId, EVM_MODULE_INTERFACE, EVM_MODULE_USAGE, itsSerialNumber);
    insertNode(QString::fromLatin1(ModuleHid), moduleHid, QString::fromLatin1(ControlHid));
    itsModuleFormatter = new KelHid::KelHIDPacketFormatter();
    moduleHid->setPacketFormatter(itsModuleFormatter);

    auto* moduleStream = new ComStream(moduleHid, ComStream::theImmediateFlushPolicy);
    insertNode(QString::fromLatin1(ModuleStream), moduleStream, QString::fromLatin1(ModuleHid));

    // Registers of the sensor, over the module stream: one address and one
    // value byte until a register set says otherwise.
    auto* icCom = new IcComCore(moduleStream, nullptr);
    insertNode(QString::fromLatin1(IcComCoreNode), icCom, QString::fromLatin1(ModuleStream));
    itsRegisterObjectProvider.setConfiguration(itsI2cAddress, 1, 1,
                                               KelCore::Communication::IRegisterComObject::BigEndian,
                                               KelCore::Communication::IRegisterComObject::BigEndian);
    icCom->setComObjectProvider(&itsRegisterObjectProvider);
    if (withRegisterCache)
        insertNode(QString::fromLatin1(RegisterCacheNode), new KelCore::Register::RegisterCache(false),
                   QString::fromLatin1(IcComCoreNode));
    // The module's serial port is polled, never waited for.
    KelCom::Serial::SerialComDeviceInfo serialInfo(EVM_USB_VENDOR_ID, productId);
    serialInfo.setSerialNumber(itsSerialNumber);
    auto* serial = new SerialComDriver(serialInfo);
    serial->setBlockingRead(false);
    insertNode(QString::fromLatin1(SerialComDriverNode), serial, QString::fromLatin1(ControlHid));

    bindTracer(controlTracer, controlStream);
    bindTracer(moduleTracer, moduleStream);
    itsControlTracer = controlTracer;
    itsModuleTracer = moduleTracer;

    NodeStateManager* manager = nullptr;
    // The HID cascades are queued: a manager is still inside its check when it
    // announces a change, and the nodes above open one after the other from the
    // event loop (control interface, module interface, control stream, module
    // stream) instead of nesting inside each other's checks.
    if (tryGetStateManager(QString::fromLatin1(ControlHid), &manager))
        itsConnections << connect(manager, &NodeStateManager::stateChanged, this,
                                  &RasPiStreamCommunicationStack::onControlHidStateChanged, Qt::QueuedConnection);
    if (tryGetStateManager(QString::fromLatin1(ControlStream), &manager))
        manager->checkDelegate.set(this, SLOT(onCheckControlStreamState(KelCore::Communication::NodeStateContext*)));
    if (tryGetStateManager(QString::fromLatin1(ModuleHid), &manager))
        itsConnections << connect(manager, &NodeStateManager::stateChanged, this,
                                  &RasPiStreamCommunicationStack::onModuleHidStateChanged, Qt::QueuedConnection);
    if (tryGetStateManager(QString::fromLatin1(ModuleStream), &manager)) {
        manager->checkDelegate.set(this, SLOT(onCheckModuleStreamState(KelCore::Communication::NodeStateContext*)));
        // Direct, and made before anyone else can listen: the configuration
        // must reach the module before any other command.
        itsConnections << connect(manager, &NodeStateManager::stateChanged, this,
                                  &RasPiStreamCommunicationStack::onModuleStreamStateChanged, Qt::DirectConnection);
    }
    if (tryGetStateManager(QString::fromLatin1(IcComCoreNode), &manager)) {
        manager->checkDelegate.set(this, SLOT(onCheckIcState(KelCore::Communication::NodeStateContext*)));
        itsConnections << connect(manager, &NodeStateManager::stateChanged, this,
                                  &RasPiStreamCommunicationStack::onIcStateChanged, Qt::DirectConnection);
    }
    if (tryGetStateManager(QString::fromLatin1(SerialComDriverNode), &manager)) {
        manager->checkDelegate.set(this, SLOT(onCheckCdcState(KelCore::Communication::NodeStateContext*)));
        itsConnections << connect(manager, &NodeStateManager::stateChanged, this,
                                  &RasPiStreamCommunicationStack::onCdcStateChanged, Qt::DirectConnection);
    }

    itsIsInitialized = true;
    emit initialized();
}

QStringList RasPiStreamCommunicationStack::attachedModules(uint16_t productId)
{
    KelHid::HidComDriver lister;
    QStringList serials;
    for (const KelHid::HidComDeviceInfo& info : lister.devices(EVM_USB_VENDOR_ID, productId, nullptr)) {
        const bool control = info.interfaceNumber() == EVM_CONTROL_INTERFACE || info.usage() == EVM_CONTROL_USAGE;
        if (control && !serials.contains(info.serialNrText()))
            serials << info.serialNrText();
    }
    return serials;
}

void RasPiStreamCommunicationStack::bindTracer(KelCore::Tracing::Tracer* tracer, ComStream* stream)
{
    stream->setTracer(tracer);
    if (!tracer)
        return;
    tracer->setComExecutor(stream);
    // The register node's read-back of each write: a viewer shows the write,
    // not its verification.
    tracer->viewer()->setNegativeFilter(IcComCore::VerifyTraceBit);
}

void RasPiStreamCommunicationStack::activate(const char* nodeName, bool active)
{
    NodeStateManager* manager = nullptr;
    if (!tryGetStateManager(QString::fromLatin1(nodeName), &manager))
        return;
    // A node that was never brought up is left alone when its base goes down,
    // so a missing module does not touch the channels above it.
    if (!active && !manager->isActive() && manager->lastState() == NodeState::Unknown)
        return;
    manager->setActive(active);
}

void RasPiStreamCommunicationStack::setActive(bool active)
{
    KEL_ASSERT(itsIsInitialized, "CommunicationStack is not initialized.");
    if (active) {
        activate(ControlHid, true);
        return;
    }
    for (const char* name : {IcComCoreNode, ModuleStream, ModuleHid, ControlStream, ControlHid})
        activate(name, false);
}

ComStream* RasPiStreamCommunicationStack::moduleStream() const
{
    KelCore::Communication::CommunicationStackElement* element = findElement(QString::fromLatin1(ModuleStream));
    return element ? dynamic_cast<ComStream*>(element->node()) : nullptr;
}

ComStream* RasPiStreamCommunicationStack::controlStream() const
{
    KelCore::Communication::CommunicationStackElement* element = findElement(QString::fromLatin1(ControlStream));
    return element ? dynamic_cast<ComStream*>(element->node()) : nullptr;
}

NodeStateManager* RasPiStreamCommunicationStack::stateManager(const char* nodeName) const
{
    NodeStateManager* manager = nullptr;
    return tryGetStateManager(QString::fromLatin1(nodeName), &manager) ? manager : nullptr;
}

KelHid::HidComDriver* RasPiStreamCommunicationStack::moduleHid() const
{
    return hidDriver(ModuleHid);
}

KelHid::HidComDriver* RasPiStreamCommunicationStack::hidDriver(const char* nodeName) const
{
    KelCore::Communication::CommunicationStackElement* element = findElement(QString::fromLatin1(nodeName));
    return element ? dynamic_cast<KelHid::HidComDriver*>(element->node()) : nullptr;
}

KelError RasPiStreamCommunicationStack::channelError() const
{
    for (const char* name : {ModuleHid, ControlHid}) {
        KelHid::HidComDriver* driver = hidDriver(name);
        if (driver && driver->error().isError())
            return driver->error();
    }
    return KelError();
}

void RasPiStreamCommunicationStack::noteLinkFailure(qint64 waitedMs)
{
    // A failure that came at once (the device is gone) cost no time.
    if (waitedMs >= LongWaitMs)
        itsSinceLongWait.start();
}

bool RasPiStreamCommunicationStack::isRestingAfterWait() const
{
    return itsSinceLongWait.isValid() && itsSinceLongWait.elapsed() < RestAfterWaitMs;
}

void RasPiStreamCommunicationStack::checkChannelsSoon()
{
    // The control stream's check closes the control interface when it is
    // gone; the control interface's check then announces it.
    checkSoon({ModuleStream, ControlStream, ControlHid});
}

void RasPiStreamCommunicationStack::checkControlChannelSoon()
{
    checkSoon({ControlStream, ControlHid});
}

void RasPiStreamCommunicationStack::checkSoon(std::initializer_list<const char*> nodeNames)
{
    for (const char* name : nodeNames) {
        NodeStateManager* manager = nullptr;
        if (!tryGetStateManager(QString::fromLatin1(name), &manager))
            continue;
        // From the event loop: the caller may be in the middle of a command,
        // or a manager inside its check.
        QTimer::singleShot(0, manager, [manager] {
            if (manager->isActive())
                manager->checkState();
        });
    }
}

void RasPiStreamCommunicationStack::setLongOperationTimeouts(bool on)
{
    KelHid::HidComDriver* driver = moduleHid();
    if (!driver || on == itsLongOperation)
        return;
    if (on) {
        itsSavedReadTimeout = driver->readTimeout();
        itsSavedWriteTimeout = driver->writeTimeout();
    }
    driver->setReadTimeout(on ? LongOperationTimeoutMs : itsSavedReadTimeout);
    driver->setWriteTimeout(on ? LongOperationTimeoutMs : itsSavedWriteTimeout);
    itsLongOperation = on;
}

void RasPiStreamCommunicationStack::deinitialize()
{
    if (itsIsInitialized) {
        setActive(false);
        // The newest first: the serial and register nodes, then the channels from the top.
        for (int i = itsConnections.size() - 1; i >= 0; --i)
            disconnect(itsConnections.at(i));
        itsConnections.clear();
        // The streams go with the elements: the tracers must not replay on them.
        for (KelCore::Tracing::Tracer* tracer : {itsControlTracer, itsModuleTracer})
            if (tracer)
                tracer->setComExecutor(nullptr);
        itsControlTracer = nullptr;
        itsModuleTracer = nullptr;
        // The drivers keep a pointer to their formatter until they are deleted,
        // but never use it while closed.
        clearElements(true);
        delete itsModuleFormatter;
        delete itsControlFormatter;
        itsModuleFormatter = nullptr;
        itsControlFormatter = nullptr;
        configObject = nullptr;
        itsLongOperation = false;
    }
    itsIsInitialized = false;
    emit deinitialized();
}

int RasPiStreamCommunicationStack::checkStream(NodeStateContext* stateContext)
{
    if (!stateContext || !stateContext->communicationNode())
        return NodeState::Unknown;
    auto* executor = dynamic_cast<IComExecutor*>(stateContext->communicationNode());
    if (!executor)
        return NodeState::Unknown;
    NodeStateManager* manager = nullptr;
    if (isRestingAfterWait() && tryGetStateManager(stateContext->nodeName(), &manager)) {
        // The module just kept the window waiting: a second wait right after
        // would freeze it twice as long. An open stream keeps its state and is
        // checked once the rest is over; a stream being opened is tried again
        // on its next tick.
        if (manager->lastState() != NodeState::Open)
            return NodeState::Closed;
        QTimer::singleShot(RestAfterWaitMs, manager, [manager] { manager->checkState(); });
        return NodeState::Open;
    }
    KelCore::Communication::Control::FirmwareNumberComObject firmwareNumber(0x40000000);
    firmwareNumber.setCallingType(KelCore::Communication::IComObject::RequestAndResponse);
    QElapsedTimer waited;
    waited.start();
    const bool executed = executor->execute(&firmwareNumber);
    const bool answered = executed && !firmwareNumber.errorCache()->hasError();
    if (!executed)
        noteLinkFailure(waited.elapsed());
    return answered ? NodeState::Open : NodeState::Closed;
}

void RasPiStreamCommunicationStack::setIcCheck(uint32_t registerAddress, uint32_t expectedValue, uint32_t mask)
{
    itsIcCheckRegister = registerAddress;
    itsIcCheckValue = expectedValue;
    itsIcCheckMask = mask;
}

void RasPiStreamCommunicationStack::setRegisterSet(KelCore::Register::RegisterSet* set)
{
    KEL_ASSERT_NOT_NULL(icCom());
    IcComCore* core = icCom();
    core->setRegisterSet(set);
    if (!set)
        return;
    itsRegisterObjectProvider.setConfiguration(
        itsI2cAddress, static_cast<unsigned char>((set->valueBitWidth() + 7) / 8),
        static_cast<unsigned char>((set->addressBitWidth() + 7) / 8), set->addressEndianess(), set->valueEndianess());
    core->setComObjectProvider(&itsRegisterObjectProvider);
}

IcComCore* RasPiStreamCommunicationStack::icCom()
{
    KelCore::Communication::CommunicationStackElement* element = findElement(QString::fromLatin1(IcComCoreNode));
    return element ? dynamic_cast<IcComCore*>(element->node()) : nullptr;
}

int RasPiStreamCommunicationStack::onCheckIcState(NodeStateContext* stateContext)
{
    if (!stateContext || !stateContext->communicationNode())
        return NodeState::Unknown;
    auto* registers = dynamic_cast<IRegisterCommunication*>(stateContext->communicationNode());
    if (!registers || !registers->registerSet())
        return NodeState::Unknown;
    const KelCore::Register::RegisterSet* set = registers->registerSet();
    // A set without usable widths (none loaded) cannot describe the check register.
    if (set->addressBitWidth() <= 0 || set->addressBitWidth() > 32 || set->valueBitWidth() <= 0
        || set->valueBitWidth() > 32)
        return NodeState::Unknown;
    RegisterInfoStd info(itsIcCheckRegister, static_cast<unsigned char>(set->addressBitWidth()),
                         static_cast<unsigned char>(set->valueBitWidth()), 0xFFFFFFFFu);
    info.setTracePattern(IcCheckTracePattern);
    RegisterValue value;
    const bool read = registers->readRegister(&info, &value, false);
    const bool expected = ((value.value() ^ itsIcCheckValue) & itsIcCheckMask) == 0;
    return read && !value.errorCache()->hasError() && expected ? NodeState::Open : NodeState::Unknown;
}

int RasPiStreamCommunicationStack::onCheckCdcState(NodeStateContext* stateContext)
{
    const bool serial = stateContext && dynamic_cast<SerialComDriver*>(stateContext->communicationNode());
    return serial ? NodeState::Open : NodeState::Unknown;
}

int RasPiStreamCommunicationStack::onCheckControlStreamState(NodeStateContext* stateContext)
{
    return checkStream(stateContext);
}

int RasPiStreamCommunicationStack::onCheckModuleStreamState(NodeStateContext* stateContext)
{
    return checkStream(stateContext);
}

namespace {
// A loss can be overtaken without a newer change on its way: the stream above
// an interface opens the same driver on its own tick, which may come between
// the loss and its queued slot (a replug right then), and its module answered.
// Tearing the channels down then would close that healthy stream under whoever
// uses it; the interface's manager confirms the open instead, and that change
// decides.
bool isReopenedSinceLoss(NodeStateManager* manager, int currentState)
{
    if (currentState == NodeState::Open || !manager->isActive() || manager->desiredState() != NodeState::Open)
        return false;
    KelCore::Communication::ICommunicationNode* node = manager->context()->communicationNode();
    if (!node || !node->isOpen())
        return false;
    manager->checkState();
    return manager->lastState() == NodeState::Open;
}

// A queued change that a newer one has overtaken is ignored: the newer one is
// still on its way and decides.
bool isCurrent(RasPiStreamCommunicationStack* stack, const NodeStateContext& context, int currentState)
{
    NodeStateManager* manager = nullptr;
    if (!stack->tryGetStateManager(context.nodeName(), &manager) || manager->lastState() != currentState)
        return false;
    return !isReopenedSinceLoss(manager, currentState);
}
} // namespace

void RasPiStreamCommunicationStack::onControlHidStateChanged(NodeStateContext context, int, int currentState)
{
    if (!itsIsInitialized || !isCurrent(this, context, currentState))
        return;
    const bool open = currentState == NodeState::Open;
    activate(ModuleHid, open);
    activate(SerialComDriverNode, open);
    activate(ControlStream, open);
}

void RasPiStreamCommunicationStack::onControlStreamStateChanged(NodeStateContext, int, int) {}

void RasPiStreamCommunicationStack::onModuleHidStateChanged(NodeStateContext context, int, int currentState)
{
    if (!itsIsInitialized || !isCurrent(this, context, currentState))
        return;
    activate(ModuleStream, currentState == NodeState::Open);
}

void RasPiStreamCommunicationStack::onModuleStreamStateChanged(NodeStateContext context, int, int currentState)
{
    if (currentState == NodeState::Open) {
        if (configObject) {
            auto* executor = dynamic_cast<IComExecutor*>(context.communicationNode());
            if (executor)
                executor->execute(configObject); // its result shows in later commands
        }
        activate(IcComCoreNode, true);
    } else {
        activate(IcComCoreNode, false);
    }
}

void RasPiStreamCommunicationStack::onIcStateChanged(NodeStateContext, int, int) {}

void RasPiStreamCommunicationStack::onCdcStateChanged(NodeStateContext, int, int) {}

} // namespace KelRasPi
