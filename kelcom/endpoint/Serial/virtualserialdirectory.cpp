// SPDX-License-Identifier: GPL-3.0-or-later
#include "virtualserialdirectory.h"

#include "HidDevice/virtualhiddirectory.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

namespace KelCom {
namespace Serial {

using KelHid::VirtualHidDirectory;

namespace {
// Only files whose names end in this suffix are published, listed or removed; publish() and
// withdraw() refuse any other path, so a wrong descriptor path can never overwrite or delete an
// unrelated file.
const char* const DescriptorSuffix = ".serial";
const char* const PseudoTerminalDirectory = "/dev/pts/";

// Accepts a hexadecimal value with a "0x" or "0X" prefix, otherwise a decimal one, after trimming
// surrounding whitespace: " 0x1A2B " gives 6699 and "42" gives 42. It returns false for empty or
// non-numeric text, and `out` is then not meaningful.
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

// Stores the message only when the caller asked for one, and always returns false so that callers
// can write `return fail(...)`.
bool fail(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
    return false;
}
} // namespace

QString VirtualSerialDirectory::descriptorPath(qint64 pid)
{
    // For pid 1234 this gives "<private directory>/evm-1234-cdc.serial", the name that list()
    // matches with "evm-*.serial".
    return VirtualHidDirectory::path() + QStringLiteral("/evm-%1-cdc").arg(pid) + QLatin1String(DescriptorSuffix);
}

// Writes one "key=value" line per field, the inverse of parseDescriptor(). Ids are lowercase hex
// without padding, so a vendor id of 6699 becomes "vendor_id=0x1a2b" and 15 becomes "0xf". The pid
// is decimal.
QByteArray VirtualSerialDirectory::formatDescriptor(const VirtualSerialEntry& e)
{
    QByteArray out;
    auto line = [&out](const char* key, const QByteArray& value) {
        out += key;
        out += '=';
        out += value;
        out += '\n';
    };
    // Texts are single-line by construction; a line break would end the value.
    auto text = [](QString s) {
        // Both kinds of line break become spaces, so a value such as "a\nb" is written as "a b"
        // and cannot start a new key.
        return s.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' ')).toUtf8();
    };
    line("port", text(e.portPath));
    line("vendor_id", QByteArray("0x") + QByteArray::number(e.vendorId, 16));
    line("product_id", QByteArray("0x") + QByteArray::number(e.productId, 16));
    line("serial", text(e.serialNumber));
    line("manufacturer", text(e.manufacturer));
    line("description", text(e.description));
    line("pid", QByteArray::number(e.ownerPid));
    return out;
}

// Requires the four counted keys (port, vendor_id, product_id, pid); serial, manufacturer and
// description are optional. Keys are trimmed, but text values are kept exactly as written.
bool VirtualSerialDirectory::parseDescriptor(const QByteArray& content, VirtualSerialEntry& e)
{
    int seen = 0;
    for (const QByteArray& raw : content.split('\n')) {
        const int eq = raw.indexOf('=');
        // Skips lines without '=' and lines starting with '=', such as the empty line after the
        // last newline.
        if (eq <= 0)
            continue;
        const QByteArray key = raw.left(eq).trimmed();
        const QByteArray value = raw.mid(eq + 1);
        qint64 n = 0;
        if (key == "port") {
            e.portPath = QString::fromUtf8(value);
            ++seen;
        } else if (key == "serial") {
            e.serialNumber = QString::fromUtf8(value);
        } else if (key == "manufacturer") {
            e.manufacturer = QString::fromUtf8(value);
        } else if (key == "description") {
            e.description = QString::fromUtf8(value);
        } else if (!parseNumber(value, n)) {
            return false;
        } else if (key == "vendor_id" && n >= 0 && n <= 0xFFFF) {
            e.vendorId = static_cast<unsigned short>(n), ++seen;
        } else if (key == "product_id" && n >= 0 && n <= 0xFFFF) {
            e.productId = static_cast<unsigned short>(n), ++seen;
        } else if (key == "pid" && n > 0) {
            e.ownerPid = n, ++seen;
        }
    }
    // All four counts are needed: a descriptor without a pid, for example, stops at 3 and is
    // rejected.
    return seen == 4;
}

bool VirtualSerialDirectory::isUsablePort(const QString& path, QString* reason)
{
    // A descriptor names a device the program will open: only a
    // pseudo-terminal of this user qualifies, never a file or someone
    // else's terminal.
    if (!path.startsWith(QLatin1String(PseudoTerminalDirectory)) || path.contains(QLatin1String("/..")))
        return fail(reason, QStringLiteral("%1 is not a pseudo-terminal").arg(path));
    struct stat st
    {
    };
    // lstat does not follow symbolic links, so a link under /dev/pts is reported as a link and
    // fails the character-device test below.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return fail(reason, QStringLiteral("%1 does not exist").arg(path));
    if (!S_ISCHR(st.st_mode))
        return fail(reason, QStringLiteral("%1 is not a character device").arg(path));
    if (st.st_uid != ::getuid())
        return fail(reason, QStringLiteral("%1 is owned by another user").arg(path));
    return true;
}

bool VirtualSerialDirectory::publish(const VirtualSerialEntry& e, QString* reason)
{
    // Nothing is written unless the shared directory passes the HID directory's own check; that
    // check fills `reason` on failure.
    if (!VirtualHidDirectory::isTrusted(reason))
        return false;
    // An entry read back by list() carries its own descriptor path; a fresh entry derives the path
    // from its owner pid.
    const QString path = e.descriptorPath.isEmpty() ? descriptorPath(e.ownerPid) : e.descriptorPath;
    if (!path.endsWith(QLatin1String(DescriptorSuffix)))
        return fail(reason, QStringLiteral("descriptor path must end in %1").arg(DescriptorSuffix));
    QSaveFile f(path);
    // QSaveFile writes to a temporary file and renames it only on commit(), so a reader of list()
    // sees either the old descriptor or the complete new one.
    if (!f.open(QIODevice::WriteOnly) || f.write(formatDescriptor(e)) < 0 || !f.commit())
        return fail(reason, QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
    return true;
}

void VirtualSerialDirectory::withdraw(const VirtualSerialEntry& e)
{
    const QString path = e.descriptorPath.isEmpty() ? descriptorPath(e.ownerPid) : e.descriptorPath;
    // The same suffix rule as publish(); any other path is left alone without notice.
    if (path.endsWith(QLatin1String(DescriptorSuffix)))
        QFile::remove(path);
}

QList<VirtualSerialEntry> VirtualSerialDirectory::list()
{
    QList<VirtualSerialEntry> result;
    // An untrusted directory yields an empty list rather than an error.
    if (!VirtualHidDirectory::isTrusted())
        return result;
    QDir dir(VirtualHidDirectory::path());
    const QStringList names =
        dir.entryList({QStringLiteral("evm-*") + QLatin1String(DescriptorSuffix)}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        struct stat st
        {
        };
        // A regular file of this user, not a link to something else.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        VirtualSerialEntry e;
        // Reads at most 16 KiB, which bounds the work for an oversized file; a descriptor cut
        // there usually lacks a required key and is skipped.
        if (!parseDescriptor(f.read(16 * 1024), e))
            continue;
        // Set after parsing, since the file content never names its own path; withdraw() then
        // removes exactly this file.
        e.descriptorPath = path;
        // A descriptor left behind by a dead process, or naming a device that fails
        // isUsablePort(), is skipped but not deleted.
        if (!VirtualHidDirectory::processAlive(e.ownerPid) || !isUsablePort(e.portPath))
            continue;
        result.append(e);
    }
    return result;
}

} // namespace Serial
} // namespace KelCom
