// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef VIRTUALHIDDIRECTORY_H
#define VIRTUALHIDDIRECTORY_H

#include <QList>
#include <QString>

namespace KelHid {

// A HID interface published by a process on this machine (the simulated
// evaluation module) instead of the kernel. Each interface is a listening
// AF_UNIX SOCK_SEQPACKET socket "<stem>.sock" plus a descriptor "<stem>.iface"
// in a directory private to the user. One message is one 64-byte report
// without report id. On connect the publisher sends one byte: 'A' accepted or
// 'B' busy (then closes), since an interface is opened exclusively.
struct VirtualHidEntry
{
    QString socketPath;
    unsigned short vendorId = 0;
    unsigned short productId = 0;
    unsigned short usagePage = 0;
    unsigned short usage = 0;
    int interfaceNumber = -1;
    QString serialNumber;
    QString manufacturer;
    QString product;
    int inputReportLength = 0;  // counts the report id byte
    int outputReportLength = 0; // counts the report id byte
    qint64 ownerPid = 0;
};

class VirtualHidDirectory
{
public:
    static constexpr char AcceptedByte = 'A';
    static constexpr char BusyByte = 'B';

    // "/tmp/nimbus-evm-<uid>": fixed, so that the program needs no option to find it.
    static QString path();
    // Creates the directory with mode 0700 when missing; false (with a reason)
    // when it exists but is not a directory owned by this user with mode 0700.
    static bool ensure(QString* reason = nullptr);
    // True when the directory exists, is owned by this user and has mode 0700.
    static bool isTrusted(QString* reason = nullptr);
    // Interfaces of living publishers; entries of dead ones are skipped.
    static QList<VirtualHidEntry> list();
    // Whether a path names a published interface socket.
    static bool isVirtualPath(const QString& devicePath);
    static QString stem(qint64 pid, int interfaceNumber);
    // Writes the descriptor next to its socket, atomically (rename).
    static bool publish(const VirtualHidEntry& entry, QString* reason = nullptr);
    // Removes the socket and descriptor of an entry.
    static void withdraw(const VirtualHidEntry& entry);
    // Removes entries whose publisher no longer runs.
    static int removeStale();

    static bool parseDescriptor(const QByteArray& text, VirtualHidEntry& entry);
    static QByteArray formatDescriptor(const VirtualHidEntry& entry);
    static bool processAlive(qint64 pid);
};

} // namespace KelHid

#endif // VIRTUALHIDDIRECTORY_H
