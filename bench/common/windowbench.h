// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef WINDOWBENCH_H
#define WINDOWBENCH_H

// For the benchmarks that drive the main window against the simulator. The
// waits run a real event loop: QTest::qWait would sleep the GUI thread
// between its turns and hold back the measurement timer being measured.

#include <QStringList>
#include <QtGlobal>

#include <functional>

class EvmSimProcess;
class MainWindow;

// User and system time of every thread of this process, in seconds.
double processCpuSeconds();

// Serves events for `milliseconds`.
void runEventLoop(int milliseconds);

// Serves events in turns of `pollMs` until `condition` holds; false after `timeoutMs`.
bool waitFor(const std::function<bool()>& condition, qint64 timeoutMs, int pollMs = 20);

// Starts the simulator as a NimbusC with the link model at `packetIntervalUs`
// per packet; on failure says so on standard error, in the name of `bench`.
bool startNimbusC(EvmSimProcess& simulator, int packetIntervalUs, const char* bench);

// Waits until the window shows the simulated NimbusC as its module.
bool waitForNimbusC(MainWindow& window, int timeoutMs = 30000);

// Stops the simulator and prints its answered counts and the results frames
// the window decoded (`decoded`) against the results requests it answered.
// False when they differ or the simulator did not end cleanly.
bool stopAndCompareResults(EvmSimProcess& simulator, long long decoded);

#endif // WINDOWBENCH_H
