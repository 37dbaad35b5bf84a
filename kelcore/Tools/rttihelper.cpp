// SPDX-License-Identifier: GPL-3.0-or-later
#include "rttihelper.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace KelCore {
namespace Tools {

std::string RttiHelper::unmangleTypeName(const char* mangledName)
{
    if (!mangledName)
        return std::string();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so the unique_ptr releases it with
    // std::free.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangledName, nullptr, nullptr, &status),
                                                     std::free);
    // A nonzero status (invalid name, no memory) falls back to the text as given.
    if (status != 0 || !demangled)
        return std::string(mangledName);
    return std::string(demangled.get());
}

} // namespace Tools
} // namespace KelCore
