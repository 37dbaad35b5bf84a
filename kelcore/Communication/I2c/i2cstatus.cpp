// SPDX-License-Identifier: GPL-3.0-or-later
#include "i2cstatus.h"

#include "kelassert.h"
#include "kelerrorcache.h"

namespace KelCore {
namespace Communication {
namespace I2c {
namespace I2cStatus {

// The texts are keyed by the Code values, which are also what errorCode returns, so each recorded
// code finds its text.
void defineErrors(KelErrorCache* cache, bool withWrongParameter)
{
    KEL_ASSERT_NOT_NULL(cache);
    cache->defineError(IoError, QStringLiteral("I2C IO-Error occurred."));
    cache->defineError(Timeout, QStringLiteral("Timeout error occurred."));
    if (withWrongParameter)
        cache->defineError(WrongParameter, QStringLiteral("Wrong Parameter error."));
}

int errorCode(char status, bool withWrongParameter)
{
    // Cast to signed char so that a status byte such as 0xFD compares equal to -3 whether plain
    // char is signed or not.
    switch (static_cast<signed char>(status)) {
    case IoError:
        return IoError;
    case Timeout:
        return Timeout;
    case WrongParameter:
        return withWrongParameter ? WrongParameter : 0;
    default:
        return 0;
    }
}

} // namespace I2cStatus
} // namespace I2c
} // namespace Communication
} // namespace KelCore
