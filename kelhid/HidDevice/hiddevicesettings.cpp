// SPDX-License-Identifier: GPL-3.0-or-later
#include "hiddevicesettings.h"

namespace KelHid {

// An id of 0 means that direction carries no report ids; the defaults describe such an interface.
HidDeviceSettings::HidDeviceSettings(uint8_t outputReportId, uint8_t inputReportId)
    : itsOutputReportId(outputReportId),
      itsInputReportId(inputReportId)
{
}

HidDeviceSettings::~HidDeviceSettings() = default;

} // namespace KelHid
