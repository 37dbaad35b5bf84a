// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SENSORCOMMANDSET_H
#define SENSORCOMMANDSET_H

#include "Communication/commandset.h"

namespace KelCore {
namespace Communication {
class CommandManager;
}
} // namespace KelCore

// The seven sensor commands by name, so that a trace of the module stream
// shows them and a replay sends them again. Telegram properties (numbers in
// hexadecimal unless a type says otherwise; "out" ones only in responses):
//
//   GetResults                 out: FrameIdentity, SubFrames, Data (bytes: the payload after the status byte)
//   GetHistogram               Kind, Channel (as sent: wire kind and channel), Tag
//   GetCalibrationData         Operation; out: TransactionId
//   GetSerialNumber            out: SerialNumber (text), DeviceType
//   GetStatisticData           out: TransactionId
//   SetTargetConfiguration     HistogramsEnabled, Range, Iterations (as set; sent times 1024), Threshold,
//                              ZoneRows, ZoneColumns, SpadMapId, ShortRangeMode, LastByte
//   SetInterruptConfiguration  ZoneMask, LowerThreshold, UpperThreshold, Persistence
//
// A command rebuilt from a telegram takes only what its request carries.
class SensorCommandSet : public KelCore::Communication::CommandSet
{
public:
    // The trace patterns of the sensor commands (their protocol numbers) lie
    // in these bits; no stream or EVM command uses them.
    static constexpr unsigned int TraceMask = 0x0000FFFF;

    SensorCommandSet();
};

// Registers the set once (a registry that knows "GetResults" is left alone).
void registerSensorCommandSet(KelCore::Communication::CommandManager* manager = nullptr);

#endif // SENSORCOMMANDSET_H
