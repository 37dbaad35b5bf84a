// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef VIRTUALSERIALDIRECTORY_H
#define VIRTUALSERIALDIRECTORY_H

#include <QByteArray>
#include <QList>
#include <QString>

namespace KelCom {
namespace Serial {

// A serial port published by a process on this machine (the simulated
// evaluation module) instead of a USB device: a pseudo-terminal the
// publisher holds open, named by a descriptor "evm-<pid>-cdc.serial" in the
// same private directory as the virtual HID interfaces
// (KelHid::VirtualHidDirectory::path()). The descriptor names the port's
// device and the USB identity it stands for, so the program finds the port
// by vendor and product id like a real one.
struct VirtualSerialEntry
{
    QString descriptorPath;
    QString portPath; // the pseudo-terminal's device, e.g. /dev/pts/7
    unsigned short vendorId = 0;
    unsigned short productId = 0;
    QString serialNumber;
    QString manufacturer;
    QString description;
    qint64 ownerPid = 0;
};

class VirtualSerialDirectory
{
public:
    // "<private directory>/evm-<pid>-cdc.serial".
    static QString descriptorPath(qint64 pid);
    // Writes the descriptor atomically (rename); the directory must exist.
    static bool publish(const VirtualSerialEntry& entry, QString* reason = nullptr);
    static void withdraw(const VirtualSerialEntry& entry);
    // Ports of living publishers in the trusted directory whose device is
    // a pseudo-terminal of this user; anything else is skipped.
    static QList<VirtualSerialEntry> list();
    // Whether a path is a pseudo-terminal device (/dev/pts/N) owned by this
    // user: only such a device may be opened on a descriptor's word.
    static bool isUsablePort(const QString& path, QString* reason = nullptr);

    static QByteArray formatDescriptor(const VirtualSerialEntry& entry);
    static bool parseDescriptor(const QByteArray& text, VirtualSerialEntry& entry);
};

} // namespace Serial
} // namespace KelCom

#endif // VIRTUALSERIALDIRECTORY_H
