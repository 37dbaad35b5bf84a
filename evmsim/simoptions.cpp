// SPDX-License-Identifier: GPL-3.0-or-later
#include "simoptions.h"

namespace EvmSim {

namespace {
// Parsing as 64 bits turns values too big for int into a range failure: "3000000000" with max
// 1000000000 is refused. Empty or non-numeric text fails too.
bool toInt(const QString& text, int min, int max, int& out)
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok, 10);
    if (!ok || v < min || v > max)
        return false;
    out = int(v);
    return true;
}

bool toStatus(const QString& text, int& out)
{
    bool ok = false;
    qlonglong v = 0;
    // Hex needs the 0x prefix (either case); otherwise the text is read as decimal.
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = text.mid(2).toLongLong(&ok, 16);
    else
        v = text.toLongLong(&ok, 10);
    // Negative values name the signed status the host sees (-3 is 0xFD).
    if (!ok || v < -128 || v > 255)
        return false;
    // Masking to a byte maps -1 to 0xFF and -128 to 0x80, while 0..255 stay as they are.
    out = int(v & 0xFF);
    return true;
}

// The value is always hex, with or without 0x. At most two digits may follow, so "0x007" is
// refused although it is 7, and "80" is above 0x7F.
bool toProtocol(QString text, int& out)
{
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text = text.mid(2);
    bool ok = false;
    const int v = text.toInt(&ok, 16);
    if (!ok || text.isEmpty() || text.size() > 2 || v < 0 || v > 0x7F)
        return false;
    out = v;
    return true;
}

// Length counts UTF-16 units, from 1 to 126. Only C0 controls and DEL are refused, so non-ASCII
// characters pass.
bool validSerial(const QString& s)
{
    if (s.isEmpty() || s.size() > 126)
        return false;
    for (const QChar c : s) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}
} // namespace

QString SimOptions::helpText()
{
    return QStringLiteral("Usage: nimbus-evm-sim [options]\n"
                          "\n"
                          "Simulated NIMBUS evaluation module. Publishes the control interface (3, usage 1)\n"
                          "and the module interface (4, usage 2) as virtual HID interfaces that the NIMBUS EVM\n"
                          "program opens like the USB module. Prints a line with \"ready\" once they can be\n"
                          "opened; SIGINT or SIGTERM withdraws them and prints \"answered: PP=N ...\".\n"
                          "\n"
                          "Options:\n"
                          "  --packet-interval-us N      link time of every packet in either direction, in\n"
                          "                              microseconds (default 1000; 0 = as fast as possible)\n"
                          "  --device-type a|b|c         sensor variant NimbusA, NimbusB or NimbusC (default a)\n"
                          "  --serial TEXT               USB serial number (default: the first NIMBUS-SIM-nnnn\n"
                          "                              not used by another running simulator)\n"
                          "  --upload-dir DIR            where uploaded files are stored, under the base name of\n"
                          "                              their target (default: uploads in the private directory)\n"
                          "  --register-address-width N  address bytes of I2C register writes, 1 or 2 (default 2)\n"
                          "  --calibration-ms N          how long a new calibration takes, 0 to 600000 ms\n"
                          "                              (default 450)\n"
                          "  --status-file PATH          keep PATH up to date with what the module is doing:\n"
                          "                              plugged in, calibrating, last configurations received\n"
                          "  -h, --help                  this text\n"
                          "\n"
                          "Signals: SIGUSR1 unplugs the module (both interfaces are withdrawn, the process\n"
                          "keeps running, \"unplugged\" is printed), SIGUSR2 plugs it in again (\"plugged in\").\n"
                          "\n"
                          "Fault injection (answers of request-and-response commands):\n"
                          "  --fault-seq                 answer packets carry a wrong sequence number\n"
                          "  --fault-protocol            the response header carries a wrong protocol byte\n"
                          "  --fault-oversize            the response announces and carries one byte more than\n"
                          "                              the request allows\n"
                          "  --fault-truncate            an answer stops after its first packet\n"
                          "  --fault-status N            status byte N (0..255, or -128..-1) in every answer\n"
                          "  --fault-drop N              drop every Nth packet of the answers\n"
                          "  --fault-disconnect-after N  after N answered requests withdraw both interfaces like\n"
                          "                              an unplug (once) and keep running\n"
                          "  --reconnect-after-ms M      with --fault-disconnect-after: publish them again after M ms\n"
                          "  --fault-only PP             restrict the faults to protocol PP (hex, e.g. 0f); the\n"
                          "                              counts of --fault-after and --fault-disconnect-after then\n"
                          "                              count only answers of PP\n"
                          "  --fault-after N             faults start after N answered requests\n"
                          "  --fault-until N             faults stop after N answered requests (counted like\n"
                          "                              --fault-after); the answers after it are sound again\n"
                          "\n"
                          "Upload faults (0x40 packets on the control interface; each fires once):\n"
                          "  --fault-upload-refuse N     refuse the Nth upload packet (status 4) and drop the\n"
                          "                              upload in progress\n"
                          "  --fault-upload-checksum     the first upload to complete arrives with one bit\n"
                          "                              flipped, so it fails its checksum (status 4)\n"
                          "  --fault-upload-disconnect N take the Nth upload packet, then withdraw both interfaces\n"
                          "                              like an unplug instead of answering it (--reconnect-after-ms\n"
                          "                              applies)\n");
}

// Options are taken in order; a repeated option overwrites the earlier value. Parsing stops at the
// first error, and fields set before it stay changed.
bool SimOptions::parse(const QStringList& arguments, QString* error)
{
    auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };

    for (int i = 0; i < arguments.size(); ++i) {
        QString name = arguments.at(i);
        QString value;
        bool hasInlineValue = false;
        const int eq = name.indexOf(QLatin1Char('='));
        // Only "--" options are split at '=', so "-h=1" stays whole and is an unknown option;
        // "--fault-seq=" splits with an empty inline value.
        if (name.startsWith(QLatin1String("--")) && eq > 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
            hasInlineValue = true;
        }
        // The next argument is taken as the value whatever it looks like, so "--serial --help"
        // sets the serial to "--help".
        auto takeValue = [&]() -> bool {
            if (hasInlineValue)
                return true;
            if (i + 1 >= arguments.size())
                return false;
            value = arguments.at(++i);
            return true;
        };
        auto flag = [&](bool& target) {
            // A flag given as "--fault-seq=1" is an error, not a flag with a value.
            if (hasInlineValue)
                return fail(QStringLiteral("%1 takes no value").arg(name));
            target = true;
            return true;
        };
        auto number = [&](int min, int max, int& target) {
            if (!takeValue())
                return fail(QStringLiteral("%1 needs a value").arg(name));
            if (!toInt(value, min, max, target))
                return fail(
                    QStringLiteral("%1: '%2' is not a number from %3 to %4").arg(name, value).arg(min).arg(max));
            return true;
        };

        bool ok = true;
        // Help only sets a field; the remaining arguments are still checked, and an error among
        // them makes parse() fail.
        if (name == QLatin1String("-h") || name == QLatin1String("--help")) {
            helpRequested = true;
        } else if (name == QLatin1String("--packet-interval-us")) {
            ok = number(0, MaxPacketIntervalUs, packetIntervalUs);
        } else if (name == QLatin1String("--device-type")) {
            if (!takeValue())
                return fail(QStringLiteral("--device-type needs a value"));
            // One letter, either case: "B" selects 'b', while "ab" or "d" is refused.
            if (value.size() != 1 || value.at(0).toLower() < QLatin1Char('a')
                || value.at(0).toLower() > QLatin1Char('c'))
                return fail(QStringLiteral("--device-type: '%1' is not a, b or c").arg(value));
            deviceType = value.at(0).toLower().toLatin1();
        } else if (name == QLatin1String("--serial")) {
            if (!takeValue())
                return fail(QStringLiteral("--serial needs a value"));
            if (!validSerial(value))
                return fail(QStringLiteral("--serial: 1 to 126 printable characters expected"));
            serial = value;
        } else if (name == QLatin1String("--upload-dir")) {
            // An empty inline value, as in "--upload-dir=", is treated like a missing one.
            if (!takeValue() || value.isEmpty())
                return fail(QStringLiteral("--upload-dir needs a value"));
            uploadDirectory = value;
        } else if (name == QLatin1String("--register-address-width")) {
            ok = number(1, 2, writeAddressWidth);
        } else if (name == QLatin1String("--calibration-ms")) {
            ok = number(0, MaxCalibrationMs, calibrationMs);
        } else if (name == QLatin1String("--status-file")) {
            if (!takeValue() || value.isEmpty())
                return fail(QStringLiteral("--status-file needs a value"));
            statusFile = value;
        } else if (name == QLatin1String("--fault-seq")) {
            ok = flag(faults.wrongSequence);
        } else if (name == QLatin1String("--fault-protocol")) {
            ok = flag(faults.wrongProtocol);
        } else if (name == QLatin1String("--fault-oversize")) {
            ok = flag(faults.oversize);
        } else if (name == QLatin1String("--fault-truncate")) {
            ok = flag(faults.truncate);
        } else if (name == QLatin1String("--fault-status")) {
            if (!takeValue())
                return fail(QStringLiteral("--fault-status needs a value"));
            // toStatus() writes the field only after its checks pass, so a bad value leaves it as
            // it was.
            if (!toStatus(value, faults.status))
                return fail(QStringLiteral("--fault-status: '%1' is not a status byte").arg(value));
        } else if (name == QLatin1String("--fault-drop")) {
            // The minimum is 1; N = 1 would drop every answer packet.
            ok = number(1, 1000000000, faults.dropEvery);
        } else if (name == QLatin1String("--fault-disconnect-after")) {
            ok = number(1, 1000000000, faults.disconnectAfter);
        } else if (name == QLatin1String("--fault-upload-refuse")) {
            ok = number(1, 1000000000, faults.uploadRefusePacket);
        } else if (name == QLatin1String("--fault-upload-checksum")) {
            ok = flag(faults.uploadChecksum);
        } else if (name == QLatin1String("--fault-upload-disconnect")) {
            ok = number(1, 1000000000, faults.uploadDisconnectPacket);
        } else if (name == QLatin1String("--reconnect-after-ms")) {
            // 0 is accepted; the check after the loop treats any value of 0 or more as given.
            ok = number(0, 3600000, faults.reconnectAfterMs);
        } else if (name == QLatin1String("--fault-only")) {
            if (!takeValue())
                return fail(QStringLiteral("--fault-only needs a value"));
            if (!toProtocol(value, faults.onlyProtocol))
                return fail(QStringLiteral("--fault-only: '%1' is not a protocol 00..7f in hex").arg(value));
        } else if (name == QLatin1String("--fault-after")) {
            // N may be 0 here, while --fault-until needs at least 1, so any positive until means
            // the option was given.
            ok = number(0, 1000000000, faults.after);
        } else if (name == QLatin1String("--fault-until")) {
            ok = number(1, 1000000000, faults.until);
        } else {
            // The message shows the whole argument, inline value included.
            return fail(QStringLiteral("unknown option '%1'").arg(arguments.at(i)));
        }
        if (!ok)
            return false;
    }
    // Checked after the loop, so the options may come in any order. "--fault-after 5 --fault-until
    // 5" fails, while until 6 passes.
    if (faults.until > 0 && faults.until <= faults.after)
        return fail(QStringLiteral("--fault-until must be above --fault-after"));
    // Also after the loop: a reconnect delay alone is refused, since nothing would ever
    // disconnect.
    if (faults.reconnectAfterMs >= 0 && faults.disconnectAfter == 0 && faults.uploadDisconnectPacket == 0)
        return fail(QStringLiteral("--reconnect-after-ms needs --fault-disconnect-after or --fault-upload-disconnect"));
    return true;
}

} // namespace EvmSim
