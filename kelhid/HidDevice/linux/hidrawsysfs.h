// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef HIDRAWSYSFS_H
#define HIDRAWSYSFS_H

#include <QByteArray>
#include <QString>

namespace KelHid {

// What the kernel tells about a hidraw node in sysfs. The root is settable so
// that the lookups can be exercised on a copy of the tree.
class HidrawSysfs
{
public:
    explicit HidrawSysfs(const QString& root = QStringLiteral("/sys"));

    // The report descriptor of the interface behind "/dev/hidrawN"; empty when unknown.
    QByteArray reportDescriptor(const QString& devicePath) const;
    // bInterfaceNumber of the USB interface the node belongs to; -1 when it
    // is no USB interface or the value is unreadable.
    int interfaceNumber(const QString& devicePath) const;

private:
    // "<root>/class/hidraw/hidrawN/device", or empty for a path that names no hidraw node.
    QString deviceDirectory(const QString& devicePath) const;

    QString itsRoot;
};

} // namespace KelHid

#endif // HIDRAWSYSFS_H
