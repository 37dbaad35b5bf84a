// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELERRORSUPPORT_H
#define KELERRORSUPPORT_H

// What an error source needs to report failures the library's way.

#include "Tools/rttihelper.h"
#include "ierrorsource.h"
#include "kelassert.h"
#include "kelerror.h"
#include "kelerrorcache.h"
#include "kelerrorguard.h"

// A predefined error of `cache` raised by the current member function:
// dynamic type name of *this, full signature, source line, code, then
// optionally a detail text and/or an inner error.
#define KEL_PREDEFINED_ERROR(cache, code, ...)                                                                         \
    KelError::createPredefinedError(::KelCore::Tools::RttiHelper::typeName(*this), QString::fromLatin1(Q_FUNC_INFO),   \
                                    __LINE__, (cache), (code), ##__VA_ARGS__)

#endif // KELERRORSUPPORT_H
