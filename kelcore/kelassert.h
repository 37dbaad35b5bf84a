// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELASSERT_H
#define KELASSERT_H

// Fatal assertions for broken preconditions (programming errors, never input
// errors). The report names the source file relative to its library folder,
// without extension, e.g. "Communication/comstream".

namespace KelCore {
namespace Tools {

// Library-relative source name of a __FILE__ text.
const char* kelAssertSourceName(const char* file);

[[noreturn]] void kelAssertFailed(const char* file, int line, const char* expression, const char* message);

} // namespace Tools
} // namespace KelCore

#define KEL_ASSERT(condition, message)                                                                                 \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::KelCore::Tools::kelAssertFailed(__FILE__, __LINE__, #condition, message);                                \
    } while (false)

// Null arguments report the argument's name: "comObject is Null!".
#define KEL_ASSERT_NOT_NULL(pointer) KEL_ASSERT((pointer) != nullptr, #pointer " is Null!")

#endif // KELASSERT_H
