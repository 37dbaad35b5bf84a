// SPDX-License-Identifier: GPL-3.0-or-later
#include "virtualhiddirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace KelHid {

namespace {
// An interface is a pair of files sharing one stem: a descriptor text file and the socket its
// publisher listens on.
const char* const DescriptorSuffix = ".iface";
const char* const SocketSuffix = ".sock";

// Accepts decimal, or hexadecimal after 0x or 0X, ignoring surrounding whitespace. Empty or
// non-numeric text gives false.
bool parseNumber(const QByteArray& value, qint64& out)
{
    bool ok = false;
    const QByteArray v = value.trimmed();
    if (v.startsWith("0x") || v.startsWith("0X"))
        out = v.mid(2).toLongLong(&ok, 16);
    else
        out = v.toLongLong(&ok, 10);
    return ok;
}
} // namespace

QString VirtualHidDirectory::path()
{
    // One directory per user, named by the uid, so entries of different users never mix.
    return QStringLiteral("/tmp/nimbus-evm-%1").arg(static_cast<qulonglong>(::getuid()));
}

// lstat is used rather than stat, so a symbolic link at the path fails as "not a directory". The
// directory passes only when it belongs to the calling user and grants no permission bits to group
// or others. reason, when given, gets the first failed check.
bool VirtualHidDirectory::isTrusted(QString* reason)
{
    struct stat st
    {
    };
    const QByteArray p = QFile::encodeName(path());
    if (::lstat(p.constData(), &st) != 0) {
        if (reason)
            *reason = QStringLiteral("%1 does not exist").arg(path());
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (reason)
            *reason = QStringLiteral("%1 is not a directory").arg(path());
        return false;
    }
    if (st.st_uid != ::getuid()) {
        if (reason)
            *reason = QStringLiteral("%1 is owned by another user").arg(path());
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        if (reason)
            *reason = QStringLiteral("%1 is accessible to other users").arg(path());
        return false;
    }
    return true;
}

// An already existing path is not an error here; isTrusted then decides whether what exists may be
// used. A directory of another user, or one with open permissions, is refused.
bool VirtualHidDirectory::ensure(QString* reason)
{
    const QByteArray p = QFile::encodeName(path());
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST) {
        if (reason)
            *reason = QStringLiteral("cannot create %1: %2").arg(path(), QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    return isTrusted(reason);
}

QString VirtualHidDirectory::stem(qint64 pid, int interfaceNumber)
{
    // For example, pid 4242 and interface 1 give "evm-4242-if1". removeStale relies on the pid
    // being the second dash-separated field.
    return QStringLiteral("evm-%1-if%2").arg(pid).arg(interfaceNumber);
}

bool VirtualHidDirectory::processAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    // Signal 0 only tests for existence. EPERM means the process exists but belongs to someone
    // else, which still counts as alive.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool VirtualHidDirectory::isVirtualPath(const QString& devicePath)
{
    // Decided by text alone: the path must lie directly under this user's directory and end in the
    // socket suffix. The file need not exist.
    return devicePath.startsWith(path() + QLatin1Char('/')) && devicePath.endsWith(QLatin1String(SocketSuffix));
}

// One key=value line per field, in the form parseDescriptor reads back. Ids and usages are written
// in hex, the rest in decimal. The socket path is not written, since list derives it from the file
// name.
QByteArray VirtualHidDirectory::formatDescriptor(const VirtualHidEntry& e)
{
    QByteArray out;
    auto line = [&out](const char* key, const QByteArray& value) {
        out += key;
        out += '=';
        out += value;
        out += '\n';
    };
    auto hex = [](unsigned v) { return QByteArray("0x") + QByteArray::number(v, 16); };
    // Texts are single-line by construction; line breaks would end the value.
    auto text = [](const QString& s) {
        QString t = s;
        t.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
        return t.toUtf8();
    };
    line("vendor_id", hex(e.vendorId));
    line("product_id", hex(e.productId));
    line("usage_page", hex(e.usagePage));
    line("usage", hex(e.usage));
    line("interface", QByteArray::number(e.interfaceNumber));
    line("serial", text(e.serialNumber));
    line("manufacturer", text(e.manufacturer));
    line("product", text(e.product));
    line("input_report_length", QByteArray::number(e.inputReportLength));
    line("output_report_length", QByteArray::number(e.outputReportLength));
    line("pid", QByteArray::number(e.ownerPid));
    return out;
}

// Text keys are taken as they stand. Any other line must hold a number, and a single non-numeric
// value fails the whole parse. A number out of range, or under an unknown key, is ignored and not
// counted. Success needs 8 counted numeric fields.
bool VirtualHidDirectory::parseDescriptor(const QByteArray& content, VirtualHidEntry& e)
{
    int seen = 0;
    const QList<QByteArray> lines = content.split('\n');
    for (const QByteArray& raw : lines) {
        const int eq = raw.indexOf('=');
        // Lines without '=' or starting with it are skipped, including the empty piece after the
        // final newline.
        if (eq <= 0)
            continue;
        const QByteArray key = raw.left(eq).trimmed();
        // The value is not trimmed, so text fields keep their spaces; parseNumber trims numbers
        // itself.
        const QByteArray value = raw.mid(eq + 1);
        qint64 n = 0;
        if (key == "serial") {
            e.serialNumber = QString::fromUtf8(value);
        } else if (key == "manufacturer") {
            e.manufacturer = QString::fromUtf8(value);
        } else if (key == "product") {
            e.product = QString::fromUtf8(value);
        } else if (!parseNumber(value, n)) {
            return false;
        } else if (key == "vendor_id" && n >= 0 && n <= 0xFFFF) {
            e.vendorId = static_cast<unsigned short>(n), ++seen;
        } else if (key == "product_id" && n >= 0 && n <= 0xFFFF) {
            e.productId = static_cast<unsigned short>(n), ++seen;
        } else if (key == "usage_page" && n >= 0 && n <= 0xFFFF) {
            e.usagePage = static_cast<unsigned short>(n), ++seen;
        } else if (key == "usage" && n >= 0 && n <= 0xFFFF) {
            e.usage = static_cast<unsigned short>(n), ++seen;
        } else if (key == "interface" && n >= 0 && n <= 255) {
            e.interfaceNumber = static_cast<int>(n), ++seen;
        } else if (key == "input_report_length" && n > 0 && n <= 4096) {
            e.inputReportLength = static_cast<int>(n), ++seen;
        } else if (key == "output_report_length" && n > 0 && n <= 4096) {
            e.outputReportLength = static_cast<int>(n), ++seen;
        } else if (key == "pid" && n > 0) {
            e.ownerPid = n, ++seen;
        }
    }
    return seen == 8;
}

// Nothing is listed from a directory that fails isTrusted. Descriptors are read in name order, at
// most 16 KiB each. An entry is dropped when its file is unreadable or malformed, its owner pid is
// not alive, or its socket file is absent.
QList<VirtualHidEntry> VirtualHidDirectory::list()
{
    QList<VirtualHidEntry> result;
    if (!isTrusted())
        return result;
    QDir dir(path());
    const QStringList names = dir.entryList({QStringLiteral("*") + DescriptorSuffix}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        VirtualHidEntry e;
        if (!parseDescriptor(f.read(16 * 1024), e))
            continue;
        // For example, evm-4242-if1.iface pairs with evm-4242-if1.sock in the same directory.
        e.socketPath = dir.filePath(name.left(name.size() - int(strlen(DescriptorSuffix))) + SocketSuffix);
        if (!processAlive(e.ownerPid) || !QFileInfo::exists(e.socketPath))
            continue;
        result.append(e);
    }
    return result;
}

// Writes only the descriptor; creating the socket at e.socketPath is left to the caller. QSaveFile
// writes a temporary file and renames it on commit, so list reads either no descriptor or a
// complete one.
bool VirtualHidDirectory::publish(const VirtualHidEntry& e, QString* reason)
{
    if (!e.socketPath.endsWith(QLatin1String(SocketSuffix))) {
        if (reason)
            *reason = QStringLiteral("socket path must end in %1").arg(SocketSuffix);
        return false;
    }
    const QString descriptor = e.socketPath.left(e.socketPath.size() - int(strlen(SocketSuffix))) + DescriptorSuffix;
    QSaveFile f(descriptor);
    if (!f.open(QIODevice::WriteOnly) || f.write(formatDescriptor(e)) < 0 || !f.commit()) {
        if (reason)
            *reason = QStringLiteral("cannot write %1: %2").arg(descriptor, f.errorString());
        return false;
    }
    return true;
}

void VirtualHidDirectory::withdraw(const VirtualHidEntry& e)
{
    if (!e.socketPath.endsWith(QLatin1String(SocketSuffix)))
        return;
    // The descriptor goes first, so that nobody lists an interface whose socket is gone.
    QFile::remove(e.socketPath.left(e.socketPath.size() - int(strlen(SocketSuffix))) + DescriptorSuffix);
    QFile::remove(e.socketPath);
}

// QDir::System makes socket files match as well as descriptors. Each file whose pid is no longer
// alive is removed on its own, so leftovers of a half-finished publish are caught too. The count
// is of files removed, not of interfaces.
int VirtualHidDirectory::removeStale()
{
    if (!isTrusted())
        return 0;
    int removed = 0;
    QDir dir(path());
    const QStringList names = dir.entryList({QStringLiteral("evm-*")}, QDir::Files | QDir::System, QDir::Name);
    for (const QString& name : names) {
        // "evm-<pid>-if<n>.<suffix>": the publisher's pid is in the name, so
        // even a half-written entry can be judged.
        const QStringList parts = name.split(QLatin1Char('-'));
        bool ok = false;
        // "evm-4242-if1.sock" splits into evm, 4242 and if1.sock, giving pid 4242. Names without a
        // numeric second field are left alone.
        const qint64 pid = parts.size() >= 3 ? parts.at(1).toLongLong(&ok) : 0;
        if (ok && !processAlive(pid) && dir.remove(name))
            ++removed;
    }
    return removed;
}

} // namespace KelHid
