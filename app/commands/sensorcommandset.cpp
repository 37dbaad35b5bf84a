// SPDX-License-Identifier: GPL-3.0-or-later
#include "sensorcommandset.h"

#include "Communication/commandmanager.h"
#include "getcalibrationdatacommand.h"
#include "gethistogramcommand.h"
#include "getresultscommand.h"
#include "getserialnumbercommand.h"
#include "getstatisticdatacommand.h"
#include "setinterruptconfigurationcommand.h"
#include "settargetconfigurationcommand.h"

SensorCommandSet::SensorCommandSet()
{
    // Each command is a local prototype with neutral arguments; the pointer passed to addCommand
    // is valid only during that call, since the object ends with the constructor.
    GetResultsCommand results;
    addCommand(QStringLiteral("GetResults"), &results);
    GetHistogramCommand histogram;
    addCommand(QStringLiteral("GetHistogram"), &histogram);
    GetCalibrationDataCommand calibration;
    addCommand(QStringLiteral("GetCalibrationData"), &calibration);
    GetSerialNumberCommand serialNumber;
    addCommand(QStringLiteral("GetSerialNumber"), &serialNumber);
    GetStatisticDataCommand statistics;
    addCommand(QStringLiteral("GetStatisticData"), &statistics);
    SetTargetConfigurationCommand target(false, 0, 0, 0, 0, 0, 0, false, false);
    addCommand(QStringLiteral("SetTargetConfiguration"), &target);
    SetInterruptConfigurationCommand interrupt(0, 0, 0, 0);
    addCommand(QStringLiteral("SetInterruptConfiguration"), &interrupt);
}

void registerSensorCommandSet(KelCore::Communication::CommandManager* manager)
{
    // A null manager means the one CommandManager::instance() returns.
    if (!manager)
        manager = KelCore::Communication::CommandManager::instance();
    // Only "GetResults" is checked, so a second call returns at once and registers nothing, and a
    // registry that has that name but not the others is left as it is.
    if (manager->commandSet()->commandNames().contains(QStringLiteral("GetResults")))
        return;
    // The registry keeps a copy.
    SensorCommandSet set;
    manager->registerCommandSet(&set);
}
