// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef RTTIHELPER_H
#define RTTIHELPER_H

#include <QString>

#include <string>
#include <typeinfo>

namespace KelCore {
namespace Tools {

// Readable type names from run-time type information.
class RttiHelper
{
public:
    virtual ~RttiHelper() = default;

    // The demangled form of a type name; the text itself when it cannot be
    // demangled; empty for null.
    static std::string unmangleTypeName(const char* mangledName);

    // The dynamic type name of an object, for error records.
    template <typename T>
    static QString typeName(const T& object)
    {
        return QString::fromStdString(unmangleTypeName(typeid(object).name()));
    }
};

} // namespace Tools
} // namespace KelCore

#endif // RTTIHELPER_H
