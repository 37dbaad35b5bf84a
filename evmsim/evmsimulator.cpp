// SPDX-License-Identifier: GPL-3.0-or-later
#include "evmsimulator.h"

#include "firmwarehandler.h"
#include "i2cbridgehandler.h"
#include "interfaceendpoint.h"
#include "modulemanagerhandler.h"
#include "packetclock.h"
#include "sensorregisterfile.h"
#include "serialportendpoint.h"
#include "uploadreceiver.h"

#include "sensor/simulatedsensor.h"

#include "HidDevice/virtualhiddirectory.h"
#include "evmusbids.h"

#include <QSet>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace EvmSim {

using KelHid::VirtualHidDirectory;
using KelHid::VirtualHidEntry;

namespace {
// Builds the directory entry that both HID interfaces share. Only the interface number, usage and
// serial differ between the two. ownerPid marks the entry as this process's own, so
// freeDefaultSerial() skips it and the endpoint names its socket after it.
VirtualHidEntry identity(int interfaceNumber, unsigned short usage, const QString& serial)
{
    VirtualHidEntry e;
    e.vendorId = EVM_USB_VENDOR_ID;
    e.productId = EVM_USB_PRODUCT_ID;
    e.usagePage = EVM_USAGE_PAGE;
    e.usage = usage;
    e.interfaceNumber = interfaceNumber;
    e.serialNumber = serial;
    e.manufacturer = QStringLiteral("NIMBUS simulation");
    e.product = QStringLiteral("NIMBUS EVM (simulated)");
    e.inputReportLength = EVM_REPORT_LENGTH;
    e.outputReportLength = EVM_REPORT_LENGTH;
    e.ownerPid = ::getpid();
    return e;
}

// The serial port's counterpart of identity(): it carries the same USB ids, serial and owner pid
// as the two HID entries.
KelCom::Serial::VirtualSerialEntry serialIdentity(const QString& serial)
{
    KelCom::Serial::VirtualSerialEntry e;
    e.vendorId = EVM_USB_VENDOR_ID;
    e.productId = EVM_USB_PRODUCT_ID;
    e.serialNumber = serial;
    e.manufacturer = QStringLiteral("NIMBUS simulation");
    e.description = QStringLiteral("NIMBUS EVM (simulated)");
    e.ownerPid = ::getpid();
    return e;
}
} // namespace

QString EvmSimulator::freeDefaultSerial()
{
    QSet<QString> used;
    const QList<VirtualHidEntry> entries = VirtualHidDirectory::list();
    for (const VirtualHidEntry& e : entries) {
        // Entries of this very process are not counted, so its own publications never block a
        // number.
        if (e.ownerPid != ::getpid())
            used.insert(e.serialNumber);
    }
    // The lowest free number wins. If other simulators hold 0001 and 0002, the result is
    // "NIMBUS-SIM-0003", always padded to four digits.
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = QStringLiteral("NIMBUS-SIM-%1").arg(n, 4, 10, QLatin1Char('0'));
        if (!used.contains(candidate))
            return candidate;
    }
    // When all 9999 numbers are taken, the serial falls back to this process's pid, unpadded.
    return QStringLiteral("NIMBUS-SIM-%1").arg(::getpid());
}

EvmSimulator::EvmSimulator(const SimOptions& options)
    : itsOptions(options),
      itsFaults(options.faults),
      itsStatus(options.statusFile)
{
    // Carries unplug notices from the interface threads to exec(). It is non-blocking so that
    // reading it never stalls the loop. A failure leaves -1, which start() reports.
    itsNotifyFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

EvmSimulator::~EvmSimulator()
{
    // stop() joins the interface threads first, so none of them can still write to itsNotifyFd
    // when it is closed.
    stop();
    if (itsNotifyFd >= 0)
        ::close(itsNotifyFd);
}

QString EvmSimulator::controlSocketPath() const
{
    // Empty before start() succeeds and after stop(), once the endpoint has been reset.
    return itsControl ? itsControl->entry().socketPath : QString();
}

QString EvmSimulator::moduleSocketPath() const
{
    return itsModule ? itsModule->entry().socketPath : QString();
}

QString EvmSimulator::serialPortPath() const
{
    return itsSerialPort ? itsSerialPort->portPath() : QString();
}

bool EvmSimulator::start(QString* error)
{
    // Already started: a second call changes nothing.
    if (itsControl)
        return true;
    if (!VirtualHidDirectory::ensure(error))
        return false;
    // Runs before the serial is picked, so serials of dead simulators count as free again.
    VirtualHidDirectory::removeStale();
    itsSerial = itsOptions.serial.isEmpty() ? freeDefaultSerial() : itsOptions.serial;

    // itsHandlers owns every handler, while the dispatchers only get raw pointers. keep returns
    // its argument, so ownership and registration fit in one expression.
    auto keep = [this](DeviceCommandHandler* handler) {
        itsHandlers.emplace_back(handler);
        return handler;
    };
    // Control channel: the module's own software.
    itsControlDispatcher.addHandler(keep(new FirmwareHandler(FirmwareMajor, FirmwareMinor, FirmwareMarker)));
    // Uploads go below the virtual HID directory unless a directory was given.
    const QString uploads = itsOptions.uploadDirectory.isEmpty()
                                ? VirtualHidDirectory::path() + QStringLiteral("/uploads")
                                : itsOptions.uploadDirectory;
    itsControlDispatcher.addHandler(keep(new UploadReceiver(uploads, itsOptions.faults)));
    itsControlDispatcher.addHandler(keep(new ModuleManagerHandler(itsOptions.deviceType)));

    // Module channel: the sensor first, then what the module adds around it.
    auto* sensor = new SimulatedSensor(itsOptions.deviceType, itsSerial);
    // A negative calibrationMs leaves the sensor's own calibration duration.
    if (itsOptions.calibrationMs >= 0)
        sensor->setCalibrationDuration(itsOptions.calibrationMs);
    // Keys in a fixed order, so that the file reads the same every time.
    itsStatus.set("plugged", "1");
    itsStatus.set("calibration", "idle");
    itsStatus.set("target_configuration", QByteArray());
    itsStatus.set("interrupt_configuration", QByteArray());
    sensor->setReportHandler([this](const QByteArray& key, const QByteArray& value) { itsStatus.set(key, value); });
    // An unplug cuts the module's power: a calibration in progress ends.
    sensor->setInterruptCheck([this] { return itsModule && itsModule->abortRequested(); });
    itsModuleDispatcher.addHandler(keep(sensor));
    itsSensor = sensor;
    itsModuleDispatcher.addHandler(keep(new FirmwareHandler(FirmwareMajor, FirmwareMinor, FirmwareMarker)));
    // Owned here rather than in itsHandlers; the bridge handler holds only a reference to it.
    itsRegisters = std::make_unique<SensorRegisterFile>(static_cast<unsigned char>(itsOptions.variant()));
    itsModuleDispatcher.addHandler(
        keep(new I2cBridgeHandler(*itsRegisters, I2cBridgeHandler::DefaultSlaveAddress, itsOptions.writeAddressWidth)));

    // Both endpoints get the same fault injector and answer counter, so fault counts and answer
    // totals cover the whole module.
    itsControl =
        std::make_unique<InterfaceEndpoint>(identity(EVM_CONTROL_INTERFACE, EVM_CONTROL_USAGE, itsSerial),
                                            itsControlDispatcher, &itsFaults, &itsAnswers, itsOptions.packetIntervalUs);
    itsModule =
        std::make_unique<InterfaceEndpoint>(identity(EVM_MODULE_INTERFACE, EVM_MODULE_USAGE, itsSerial),
                                            itsModuleDispatcher, &itsFaults, &itsAnswers, itsOptions.packetIntervalUs);
    // A disconnect on either interface cuts the power to all three endpoints.
    itsControl->setUnplugHandler([this] { onUnplug(); });
    itsModule->setUnplugHandler([this] { onUnplug(); });
    itsSerialPort = std::make_unique<SerialPortEndpoint>(serialIdentity(itsSerial));

    // All three endpoints are published before any thread starts. The chain stops at the first
    // failure, whose message is already in *error. stop() then tears down whatever exists so far.
    if (itsNotifyFd < 0 || !itsControl->publish(error) || !itsModule->publish(error) || !itsSerialPort->publish(error)
        || !itsControl->start(error) || !itsModule->start(error) || !itsSerialPort->start(error)) {
        // Only the eventfd failure has no message of its own.
        if (error && itsNotifyFd < 0)
            *error = QStringLiteral("eventfd failed");
        stop();
        return false;
    }
    return true;
}

// Called from an interface thread through onUnplug() and from exec()'s thread through unplug().
// The endpoints only receive requests here; their own threads carry them out.
void EvmSimulator::cutPower()
{
    // The board is powered by the bus: the sensor comes back as at power-up.
    itsSensor->powerOff();
    itsControl->requestWithdraw();
    itsModule->requestWithdraw();
    itsSerialPort->requestWithdraw();
}

void EvmSimulator::awaitUnplugged()
{
    // The HID entries are gone already; the serial port goes on its thread.
    // A plugging in still awaited is over.
    itsAwaitedControl = itsAwaitedModule = 0;
    itsAwaitingUnplug = true;
}

void EvmSimulator::onUnplug()
{
    // Runs on the thread of the interface that fired; it is withdrawn already.
    cutPower();
    // Wakes exec(). The plug-state bookkeeping in awaitUnplugged() then runs on exec()'s thread,
    // the only thread that touches those fields.
    const uint64_t one = 1;
    (void)!::write(itsNotifyFd, &one, sizeof(one));
}

void EvmSimulator::unplug()
{
    cutPower();
    // Already on exec()'s thread, so the bookkeeping is done directly.
    awaitUnplugged();
}

void EvmSimulator::plugIn()
{
    // Plugged in before the port was seen gone: the unplug still happened.
    if (itsAwaitingUnplug) {
        itsAwaitingUnplug = false;
        announcePlugState(false);
    }
    // Waits for one publication more than seen so far: with 3 done, 4 must be reached. An
    // interface still listening counts the new request as a publication, so it is never waited on
    // forever.
    itsAwaitedControl = itsControl->publications() + 1;
    itsAwaitedModule = itsModule->publications() + 1;
    itsControl->requestPublish();
    itsModule->requestPublish();
    itsSerialPort->requestPublish();
}

void EvmSimulator::announcePlugState(bool pluggedIn)
{
    // The status file is updated before the handler runs.
    itsStatus.set("plugged", pluggedIn ? "1" : "0");
    if (itsPlugHandler)
        itsPlugHandler(pluggedIn);
}

void EvmSimulator::exec(int signalFd)
{
    // Absolute time of a scheduled replug in PacketClock nanoseconds, or -1 when none is
    // scheduled.
    int64_t replugAt = -1;
    for (;;) {
        const bool awaitingPublication = itsAwaitedControl != 0 || itsAwaitingUnplug;
        int timeoutMs = -1;
        if (replugAt >= 0) {
            const int64_t left = replugAt - PacketClock::nowNs();
            // Rounds up so that poll never returns before the deadline. 1,500,000 ns left gives 2
            // ms, 1 ns gives 1 ms, and an overdue deadline gives 0.
            timeoutMs = left <= 0 ? 0 : int((left + 999999) / 1000000);
        }
        // The interface threads publish on their own time; look again soon.
        if (awaitingPublication && (timeoutMs < 0 || timeoutMs > 2))
            timeoutMs = 2;
        pollfd fds[2] = {{signalFd, POLLIN, 0}, {itsNotifyFd, POLLIN, 0}};
        // On EINTR all revents are still zero, so the loop just checks its state again.
        if (::poll(fds, 2, timeoutMs) < 0 && errno != EINTR)
            return;
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(signalFd, &info, sizeof(info)) != ssize_t(sizeof(info)))
                return;
            // Either signal cancels a pending automatic replug, so the manual command wins.
            if (info.ssi_signo == SIGUSR1) {
                replugAt = -1;
                unplug();
            } else if (info.ssi_signo == SIGUSR2) {
                replugAt = -1;
                plugIn();
            } else {
                // SIGINT, SIGTERM or any other signal ends exec().
                return;
            }
        } else if (fds[0].revents) {
            // An error or hangup on the signalfd ends exec() as well.
            return;
        }
        if (fds[1].revents & POLLIN) {
            // The disconnect fault fired: both interfaces are withdrawn already.
            uint64_t value = 0;
            (void)!::read(itsNotifyFd, &value, sizeof(value));
            // The replug delay counts from the moment the notice is read. With 500 ms, replugAt
            // lies 500,000,000 ns ahead.
            awaitUnplugged();
            if (itsOptions.faults.reconnectAfterMs >= 0)
                replugAt = PacketClock::nowNs() + int64_t(itsOptions.faults.reconnectAfterMs) * 1000000;
        }
        // Checked after every wake-up, including a plain timeout.
        if (replugAt >= 0 && PacketClock::nowNs() >= replugAt) {
            replugAt = -1;
            plugIn();
        }
        // The unplug is announced only once the serial port's own thread has taken the port down.
        if (itsAwaitingUnplug && itsSerialPort->portPath().isEmpty()) {
            itsAwaitingUnplug = false;
            announcePlugState(false);
        }
        // Announced once both interfaces have reached their awaited counts and the port is back.
        // itsAwaitedModule is set and cleared together with itsAwaitedControl, so testing the
        // latter for zero covers both.
        if (itsAwaitedControl != 0 && itsControl->publications() >= itsAwaitedControl
            && itsModule->publications() >= itsAwaitedModule && !itsSerialPort->portPath().isEmpty()) {
            itsAwaitedControl = itsAwaitedModule = 0;
            announcePlugState(true);
        }
    }
}

// Stops every thread before destroying any endpoint. Resetting the pointers makes later calls do
// nothing, including the destructor's, and makes the path getters return empty.
void EvmSimulator::stop()
{
    if (itsControl)
        itsControl->stop();
    if (itsModule)
        itsModule->stop();
    if (itsSerialPort)
        itsSerialPort->stop();
    itsControl.reset();
    itsModule.reset();
    itsSerialPort.reset();
}

} // namespace EvmSim
