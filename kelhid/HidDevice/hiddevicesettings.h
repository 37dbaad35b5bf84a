// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef HIDDEVICESETTINGS_H
#define HIDDEVICESETTINGS_H

#include <cstdint>

namespace KelHid {

// Report id bytes of an interface; 0 when it uses no report ids.
class HidDeviceSettings
{
public:
    HidDeviceSettings(uint8_t outputReportId = 0, uint8_t inputReportId = 0);
    virtual ~HidDeviceSettings();
    HidDeviceSettings(const HidDeviceSettings& other) = default;
    HidDeviceSettings& operator=(const HidDeviceSettings& other) = default;

    // Put in front of every output report.
    uint8_t outputReportId() const { return itsOutputReportId; }
    // Expected in front of every input report.
    uint8_t inputReportId() const { return itsInputReportId; }

private:
    uint8_t itsOutputReportId;
    uint8_t itsInputReportId;
};

} // namespace KelHid

#endif // HIDDEVICESETTINGS_H
