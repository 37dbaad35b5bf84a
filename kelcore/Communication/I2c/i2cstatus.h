// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef I2CSTATUS_H
#define I2CSTATUS_H

class KelErrorCache;

namespace KelCore {
namespace Communication {
namespace I2c {

// Status values the I2C bridge of the EVM firmware reports besides the
// general ones; each is also the code of the error recorded for it.
namespace I2cStatus {

enum Code { IoError = -3, Timeout = -4, WrongParameter = -7 };

// Adds the predefined texts; WrongParameter only where the command knows it.
void defineErrors(KelErrorCache* cache, bool withWrongParameter);

// The error code for a status byte, or 0 when the status is not an I2C one.
int errorCode(char status, bool withWrongParameter);

} // namespace I2cStatus

} // namespace I2c
} // namespace Communication
} // namespace KelCore

#endif // I2CSTATUS_H
