// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef EMPTYCOMDRIVER_H
#define EMPTYCOMDRIVER_H

#include "comdriver.h"

namespace KelCore {
namespace Communication {

// Stands in for a missing driver: never open, every transfer fails quietly.
class EmptyComDriver : public ComDriver
{
public:
    EmptyComDriver();
    ~EmptyComDriver() override;

    bool open() override;
    bool close() override;
    bool isOpen() override;
    bool flush() override;
    bool txBuffer(unsigned char* buffer, int length) override;
    bool rxBuffer(unsigned char* buffer, int length) override;
    int deviceState() override;
    int updateDeviceState() override;
};

} // namespace Communication
} // namespace KelCore

#endif // EMPTYCOMDRIVER_H
