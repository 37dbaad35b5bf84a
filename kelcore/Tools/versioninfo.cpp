// SPDX-License-Identifier: GPL-3.0-or-later
#include "versioninfo.h"

#include <QMutex>

namespace KelCore {
namespace Tools {

namespace {
// Guards the shared instance for both global() and setGlobal().
QMutex globalMutex;
// Function-local static, built on first call with the five "unknown" texts of the default
// constructor.
VersionInfo& globalInstance()
{
    static VersionInfo instance;
    return instance;
}
} // namespace

// Every text is "unknown" until initVersionInfo() or setGlobal() replaces it.
VersionInfo::VersionInfo()
    : VersionInfo(QStringLiteral("unknown"), QStringLiteral("unknown"), QStringLiteral("unknown"),
                  QStringLiteral("unknown"), QStringLiteral("unknown"))
{
}

VersionInfo::VersionInfo(QString companyName, QString copyright, QString productName, QString fileDescription,
                         QString productVersion)
{
    initVersionInfo(std::move(companyName), std::move(copyright), std::move(productName), std::move(fileDescription),
                    std::move(productVersion));
}

void VersionInfo::initVersionInfo(QString companyName, QString copyright, QString productName, QString fileDescription,
                                  QString productVersion)
{
    itsCompanyName = std::move(companyName);
    itsCopyright = std::move(copyright);
    itsProductName = std::move(productName);
    itsFileDescription = std::move(fileDescription);
    itsProductVersion = std::move(productVersion);
}

// The copy is made while the lock is held, so a caller never sees an instance that setGlobal() is
// halfway through assigning.
VersionInfo VersionInfo::global()
{
    QMutexLocker locker(&globalMutex);
    return globalInstance();
}

// Replaces all five texts at once under the same lock that global() takes.
void VersionInfo::setGlobal(const VersionInfo& info)
{
    QMutexLocker locker(&globalMutex);
    globalInstance() = info;
}

} // namespace Tools
} // namespace KelCore
