// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef EVMSIMULATOR_H
#define EVMSIMULATOR_H

#include "answercounter.h"
#include "commanddispatcher.h"
#include "faultinjector.h"
#include "simoptions.h"
#include "statusfile.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace EvmSim {

class SimulatedSensor;

class DeviceCommandHandler;
class InterfaceEndpoint;
class SensorRegisterFile;
class SerialPortEndpoint;

// The whole simulated module: both HID interfaces with their handlers, the
// serial port, the shared fault injector and answer counts, and the
// unplug/replug timing (an unplug withdraws all three).
class EvmSimulator
{
public:
    static constexpr unsigned char FirmwareMajor = 2;
    static constexpr unsigned char FirmwareMinor = 4;
    static constexpr unsigned char FirmwareMarker = 1;

    explicit EvmSimulator(const SimOptions& options);
    ~EvmSimulator();

    EvmSimulator(const EvmSimulator&) = delete;
    EvmSimulator& operator=(const EvmSimulator&) = delete;

    // Clears entries of dead simulators, publishes both interfaces and the
    // serial port and starts serving them.
    bool start(QString* error);
    // Serves until SIGINT or SIGTERM arrives on `signalFd`, a signalfd for
    // those two and SIGUSR1 (unplug) and SIGUSR2 (plug in again).
    void exec(int signalFd);
    // The interfaces and the serial port are withdrawn at once; the process keeps running.
    void unplug();
    // They are published again; announced once all three are back.
    void plugIn();

    // Called on the thread of exec() after each unplug (by signal or by the
    // disconnect fault) and each completed plugging in.
    void setPlugHandler(std::function<void(bool pluggedIn)> handler) { itsPlugHandler = std::move(handler); }
    // Withdraws the interfaces and the serial port and stops their threads.
    void stop();

    QString serial() const { return itsSerial; }
    QString controlSocketPath() const;
    QString moduleSocketPath() const;
    // The serial port's device while it is published.
    QString serialPortPath() const;
    const AnswerCounter& answers() const { return itsAnswers; }

    // "NIMBUS-SIM-0001", or the next number a living simulator does not use.
    static QString freeDefaultSerial();

private:
    // Thread-safe: the sensor loses power, both interfaces and the serial port are withdrawn.
    void cutPower();
    // On the thread of exec(): the unplug is announced once the serial port is gone.
    void awaitUnplugged();
    void onUnplug();
    void announcePlugState(bool pluggedIn);

    SimOptions itsOptions;
    QString itsSerial;
    AnswerCounter itsAnswers;
    FaultInjector itsFaults;
    std::unique_ptr<SensorRegisterFile> itsRegisters;
    // Owned by itsHandlers; told when the module loses its power.
    SimulatedSensor* itsSensor = nullptr;
    std::vector<std::unique_ptr<DeviceCommandHandler>> itsHandlers;
    CommandDispatcher itsControlDispatcher;
    CommandDispatcher itsModuleDispatcher;
    std::unique_ptr<InterfaceEndpoint> itsControl;
    std::unique_ptr<InterfaceEndpoint> itsModule;
    std::unique_ptr<SerialPortEndpoint> itsSerialPort;
    int itsNotifyFd = -1;
    StatusFile itsStatus;
    std::function<void(bool)> itsPlugHandler;
    // Publications of both interfaces to wait for before "plugged in"; 0: none awaited.
    unsigned itsAwaitedControl = 0;
    unsigned itsAwaitedModule = 0;
    // An unplug to announce once the serial port is gone as well.
    bool itsAwaitingUnplug = false;
};

} // namespace EvmSim

#endif // EVMSIMULATOR_H
