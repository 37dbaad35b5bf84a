// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef FUZZCHECK_H
#define FUZZCHECK_H

// An invariant of a harness: when it does not hold, the input is a finding
// like a crash (libFuzzer keeps it as crash-<hash>, the replay test fails).

#include <cstdio>
#include <cstdlib>

#define KEL_FUZZ_CHECK(condition, what)                                                                                \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "fuzz invariant broken at %s:%d: %s (%s)\n", __FILE__, __LINE__, what, #condition);   \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

#endif // FUZZCHECK_H
