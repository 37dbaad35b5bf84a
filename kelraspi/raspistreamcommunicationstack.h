// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef RASPISTREAMCOMMUNICATIONSTACK_H
#define RASPISTREAMCOMMUNICATIONSTACK_H

#include "Communication/I2c/i2ccomobjectprovider.h"
#include "Communication/communicationstack.h"
#include "Communication/nodestatecontext.h"
#include "kelerror.h"

#include <QElapsedTimer>

#include <cstdint>
#include <initializer_list>

namespace KelCore {
namespace Communication {
class ComStream;
class IcComCore;
class IComObject;
class NodeStateManager;
} // namespace Communication
namespace Register {
class RegisterSet;
}
namespace Tracing {
class Tracer;
}
} // namespace KelCore

namespace KelHid {
class HidComDriver;
class IHIDPacketFormatter;
} // namespace KelHid

namespace KelRasPi {

// The channels of the evaluation module as one stack: the control HID
// interface first; once it is open, the module HID interface, the serial
// port and the control stream; once the module interface is open, the module
// stream, which gets the I2C configuration every time it opens; once that is
// open, the register node "IcComCore", which reads and writes sensor
// registers over the module stream (with an optional "RegisterCache" on top).
// Closing propagates the same way.
//
// The register node counts as open only while it can read the chip check
// register (setIcCheck) through a register set (setRegisterSet); without a
// set it stays closed. The serial node "SerialComDriver" counts as open
// whenever the port could be opened; it carries no commands of its own.
class RasPiStreamCommunicationStack : public KelCore::Communication::CommunicationStack
{
    Q_OBJECT

public:
    // Names of the channel nodes, for lookups in the stack.
    static constexpr const char* ControlHidNode = "CONTROL_HID";
    static constexpr const char* ControlStreamNode = "CONTROL_STREAM";
    static constexpr const char* ModuleHidNode = "MODULE_HID";
    static constexpr const char* ModuleStreamNode = "MODULE_STREAM";
    // The register and serial nodes are named after their classes.
    static constexpr const char* IcComCoreNode = "IcComCore";
    static constexpr const char* RegisterCacheNode = "RegisterCache";
    static constexpr const char* SerialComDriverNode = "SerialComDriver";
    // Calibration and the identification read can take longer than a normal answer.
    static constexpr int LongOperationTimeoutMs = 5000;

    explicit RasPiStreamCommunicationStack(QObject* parent = nullptr);
    ~RasPiStreamCommunicationStack() override;

    // A tracer given for a stream becomes its trace sink and replays on it
    // (its executor); its viewer then ignores the register writes' read-back
    // (trace pattern 0x10000). Tracers are not owned and must outlive the
    // initialized stack; deinitialize detaches them.
    void initialize(uint16_t productId, uint8_t i2cAddress, KelCore::Communication::IComObject* configObject,
                    KelCore::Tracing::Tracer* controlTracer, KelCore::Tracing::Tracer* moduleTracer,
                    bool withRegisterCache);
    void setActive(bool active);
    void deinitialize();

    bool isInitialized() const { return itsIsInitialized; }
    // Only the module with this USB serial number (both HID interfaces and
    // the serial port); empty: the first module found. With several modules
    // attached, each interface would otherwise be taken from whichever module
    // lists first. Takes effect at the next initialize.
    void setSerialNumber(const QString& serialNumber) { itsSerialNumber = serialNumber; }
    QString serialNumber() const { return itsSerialNumber; }
    // The USB serial numbers of the modules with `productId` attached now
    // (those whose control interface is listed), each once, in listing order.
    static QStringList attachedModules(uint16_t productId);
    uint8_t i2cAddress() const { return itsI2cAddress; }

    // The register the register node's check reads, the value it must hold
    // and the bits compared.
    void setIcCheck(uint32_t registerAddress, uint32_t expectedValue, uint32_t mask);
    // Gives the register node its register set (not owned; null for none)
    // and configures the I2C register commands for the set's widths and byte
    // orders. Needs an initialized stack.
    void setRegisterSet(KelCore::Register::RegisterSet* set);
    // The register node, or null before initialize.
    KelCore::Communication::IcComCore* icCom();

    // The channels the program talks through; null before initialize.
    KelCore::Communication::ComStream* moduleStream() const;
    KelCore::Communication::ComStream* controlStream() const;
    // The state manager of a node named above; null when there is none.
    KelCore::Communication::NodeStateManager* stateManager(const char* nodeName) const;

    // On: both timeouts of the module's HID driver become LongOperationTimeoutMs.
    // Off: the timeouts it had before are restored. Nothing before initialize.
    void setLongOperationTimeouts(bool on);

    // An exchange on one of the streams failed on the link (no answer, an
    // I/O error) after waiting `waitedMs`. A module that stops answering may
    // keep the GUI thread waiting one read timeout at a time, not several in
    // a row: for RestAfterWaitMs after a failed exchange that waited
    // LongWaitMs or more, the stream checks are put off (and run once the
    // rest is over) and the measurement cycle pauses, so the event loop
    // serves the window in between.
    static constexpr int LongWaitMs = 100;
    static constexpr int RestAfterWaitMs = 250;
    void noteLinkFailure(qint64 waitedMs);
    bool isRestingAfterWait() const;
    // A user of a channel found it closed underneath: its device vanished,
    // and with it most likely the whole module (both interfaces are on one
    // USB device). The streams and the control interface are checked at once
    // instead of at their next ticks, so that the window sees one loss and
    // one return, not the module side coming back before the control side
    // has noticed that it is gone too.
    void checkChannelsSoon();
    // The module stream went down by itself, most likely with the whole
    // module: the control side is checked at once, before the module
    // stream's own reopen, so that a module plugged in again meanwhile is not
    // found on the module side first and lost a second time by the control
    // side's late check.
    void checkControlChannelSoon();
    // Why a channel went down: the last error of the module channel's driver,
    // else of the control channel's; empty when neither has one.
    KelError channelError() const;

public slots:
    int onCheckControlStreamState(KelCore::Communication::NodeStateContext* stateContext);
    int onCheckModuleStreamState(KelCore::Communication::NodeStateContext* stateContext);
    int onCheckIcState(KelCore::Communication::NodeStateContext* stateContext);
    int onCheckCdcState(KelCore::Communication::NodeStateContext* stateContext);
    void onControlHidStateChanged(KelCore::Communication::NodeStateContext context, int previousState,
                                  int currentState);
    void onControlStreamStateChanged(KelCore::Communication::NodeStateContext context, int previousState,
                                     int currentState);
    void onModuleHidStateChanged(KelCore::Communication::NodeStateContext context, int previousState, int currentState);
    void onModuleStreamStateChanged(KelCore::Communication::NodeStateContext context, int previousState,
                                    int currentState);
    void onIcStateChanged(KelCore::Communication::NodeStateContext context, int previousState, int currentState);
    void onCdcStateChanged(KelCore::Communication::NodeStateContext context, int previousState, int currentState);

private:
    int checkStream(KelCore::Communication::NodeStateContext* stateContext);
    void activate(const char* nodeName, bool active);
    // Checks the active ones of these nodes from the event loop, in this order.
    void checkSoon(std::initializer_list<const char*> nodeNames);
    KelHid::HidComDriver* moduleHid() const;
    void bindTracer(KelCore::Tracing::Tracer* tracer, KelCore::Communication::ComStream* stream);
    KelHid::HidComDriver* hidDriver(const char* nodeName) const;

    bool itsIsInitialized;
    uint8_t itsI2cAddress;
    uint32_t itsIcCheckRegister;
    uint32_t itsIcCheckValue;
    uint32_t itsIcCheckMask;
    KelCore::Communication::I2c::I2cComObjectProvider itsRegisterObjectProvider;
    KelCore::Communication::IComObject* configObject;
    KelHid::IHIDPacketFormatter* itsControlFormatter;
    KelHid::IHIDPacketFormatter* itsModuleFormatter;
    QList<QMetaObject::Connection> itsConnections;
    bool itsLongOperation;
    int itsSavedReadTimeout;
    int itsSavedWriteTimeout;
    KelCore::Tracing::Tracer* itsControlTracer;
    KelCore::Tracing::Tracer* itsModuleTracer;
    // When the last long wait for an answer that never came ended.
    QElapsedTimer itsSinceLongWait;
    QString itsSerialNumber;
};

} // namespace KelRasPi

#endif // RASPISTREAMCOMMUNICATIONSTACK_H
