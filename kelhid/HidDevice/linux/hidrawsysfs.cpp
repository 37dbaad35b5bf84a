// SPDX-License-Identifier: GPL-3.0-or-later
#include "hidrawsysfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace KelHid {

namespace {
// The kernel limits report descriptors to this size.
constexpr qint64 MaxDescriptorSize = 4096;
} // namespace

HidrawSysfs::HidrawSysfs(const QString& root)
    : itsRoot(root)
{
}

QString HidrawSysfs::deviceDirectory(const QString& devicePath) const
{
    static const QRegularExpression nodeName(QStringLiteral("^hidraw[0-9]+$"));
    const QString name = QFileInfo(devicePath).fileName();
    if (!nodeName.match(name).hasMatch())
        return QString();
    return itsRoot + QStringLiteral("/class/hidraw/") + name + QStringLiteral("/device");
}

QByteArray HidrawSysfs::reportDescriptor(const QString& devicePath) const
{
    const QString dir = deviceDirectory(devicePath);
    if (dir.isEmpty())
        return QByteArray();
    QFile file(dir + QStringLiteral("/report_descriptor"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(MaxDescriptorSize);
}

int HidrawSysfs::interfaceNumber(const QString& devicePath) const
{
    const QString dir = deviceDirectory(devicePath);
    if (dir.isEmpty())
        return -1;
    // "device" links to the HID device, whose parent directory is the USB
    // interface. Resolve the link first: a textual ".." would skip it.
    const QString hidDevice = QFileInfo(dir).canonicalFilePath();
    if (hidDevice.isEmpty())
        return -1;
    QFile file(QFileInfo(hidDevice).absolutePath() + QStringLiteral("/bInterfaceNumber"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const int number = file.read(16).trimmed().toInt(&ok, 16);
    return ok && number >= 0 && number <= 255 ? number : -1;
}

} // namespace KelHid
