// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelassert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace KelCore {
namespace Tools {

const char* kelAssertSourceName(const char* file)
{
    static thread_local char buffer[512];
    if (!file)
        return "";
    static const char* const roots[] = {"/kelcore/", "/kelhid/", "/kelcom/", "/kelraspi/",
                                        "/kelgui/",  "/app/",    "/evmsim/"};
    const char* start = file;
    for (const char* root : roots) {
        // The last occurrence wins, so a checkout inside a folder of the same name still works.
        const char* found = nullptr;
        for (const char* p = std::strstr(file, root); p; p = std::strstr(p + 1, root))
            found = p;
        if (found) {
            start = found + std::strlen(root);
            break;
        }
    }
    std::snprintf(buffer, sizeof(buffer), "%s", start);
    char* dot = std::strrchr(buffer, '.');
    char* slash = std::strrchr(buffer, '/');
    if (dot && (!slash || dot > slash))
        *dot = '\0';
    return buffer;
}

void kelAssertFailed(const char* file, int line, const char* expression, const char* message)
{
    const char* source = kelAssertSourceName(file);
    // Standard error first (unbuffered, survives abort), then standard output for
    // tools that only capture that.
    for (FILE* stream : {stderr, stdout}) {
        std::fprintf(stream, "Assert in: %s, line %d.\n", source, line);
        std::fprintf(stream, "Assert expression:  %s\n", expression ? expression : "");
        std::fprintf(stream, "Message: %s\n", message ? message : "");
        std::fflush(stream);
    }
    std::abort();
}

} // namespace Tools
} // namespace KelCore
