// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SIMOPTIONS_H
#define SIMOPTIONS_H

#include "faultsettings.h"

#include <QString>
#include <QStringList>

namespace EvmSim {

// Command line of nimbus-evm-sim.
class SimOptions
{
public:
    static constexpr int DefaultPacketIntervalUs = 1000;
    static constexpr int MaxPacketIntervalUs = 1000000;
    static constexpr int MaxCalibrationMs = 600000;

    int packetIntervalUs = DefaultPacketIntervalUs;
    char deviceType = 'a';
    QString serial;          // empty: the first free "NIMBUS-SIM-nnnn"
    QString uploadDirectory; // empty: "uploads" in the private interface directory
    int writeAddressWidth = 2;
    int calibrationMs = -1; // -1: the sensor's own duration
    QString statusFile;     // empty: none
    FaultSettings faults;
    bool helpRequested = false;

    // Parses the arguments after the program name. False with a message for
    // an unknown option, a missing or malformed value.
    bool parse(const QStringList& arguments, QString* error);

    static QString helpText();
    // 1, 2, 3 for the device types a, b, c.
    int variant() const { return deviceType - 'a' + 1; }
};

} // namespace EvmSim

#endif // SIMOPTIONS_H
