// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef VERSIONINFO_H
#define VERSIONINFO_H

#include <QString>

namespace KelCore {
namespace Tools {

// The product's version texts; one instance serves the whole process.
class VersionInfo
{
public:
    VersionInfo();
    VersionInfo(QString companyName, QString copyright, QString productName, QString fileDescription,
                QString productVersion);
    virtual ~VersionInfo() = default;

    void initVersionInfo(QString companyName, QString copyright, QString productName, QString fileDescription,
                         QString productVersion);

    QString companyNameString() const { return itsCompanyName; }
    QString copyrightString() const { return itsCopyright; }
    QString productNameString() const { return itsProductName; }
    QString fileDescriptionString() const { return itsFileDescription; }
    QString productVersionString() const { return itsProductVersion; }

    // The process-wide instance; global() hands out a copy.
    static VersionInfo global();
    static void setGlobal(const VersionInfo& info);

private:
    QString itsCompanyName;
    QString itsCopyright;
    QString itsProductName;
    QString itsFileDescription;
    QString itsProductVersion;
};

} // namespace Tools
} // namespace KelCore

#endif // VERSIONINFO_H
