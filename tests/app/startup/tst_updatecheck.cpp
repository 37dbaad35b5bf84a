// SPDX-License-Identifier: GPL-3.0-or-later
// The update check against a web server on the loopback interface (never the
// real product pages): which pages give the update message, which only log
// lines, and the version rules.

#include "pageserver.h"
#include "updatecheck.h"

#include <QNetworkAccessManager>
#include <QtTest>

namespace {

// What one check said: its log lines and its update messages.
struct Outcome
{
    // Every logLine text, in the order it was emitted.
    QStringList lines;
    // Every newerVersionFound text; the tests expect no message or exactly one.
    QStringList messages;
};

// Runs one check of a module of deviceType with evmVersion, with settings,
// until its answer was evaluated (or, without a request, at once).
Outcome check(const UpdateCheck::Settings& settings, int deviceType, const QString& evmVersion)
{
    // The manager and the check live only for this call. The evaluate connection is made before
    // start, so the reply reaches evaluate.
    QNetworkAccessManager network;
    UpdateCheck updateCheck(&network);
    QObject::connect(&network, &QNetworkAccessManager::finished, &updateCheck, &UpdateCheck::evaluate);
    Outcome outcome;
    // The lambdas capture outcome by reference. This is sound because their connections end with
    // updateCheck, before the function returns. They are connected before start, so lines emitted
    // during start itself are caught too.
    QObject::connect(&updateCheck, &UpdateCheck::logLine, [&outcome](const QString& line) { outcome.lines << line; });
    QObject::connect(&updateCheck, &UpdateCheck::newerVersionFound,
                     [&outcome](const QString& text) { outcome.messages << text; });
    // Settings are applied before start, so the check uses the test's page address and enabled
    // flag.
    updateCheck.setSettings(settings);
    int replies = 0;
    // The counter is connected after evaluate. Qt calls slots in connection order, so once replies
    // is above zero the reply has already been evaluated.
    QObject::connect(&network, &QNetworkAccessManager::finished, [&replies] { ++replies; });
    updateCheck.start(deviceType, evmVersion);
    // Only waits when the second line announces a request. Switched off logs a single line, and an
    // unknown type's second line is "Unknown device type index", so both return at once.
    if (outcome.lines.size() >= 2 && outcome.lines.at(1).startsWith(QLatin1String("Trying to retrieve ")))
        QTest::qWaitFor([&replies] { return replies > 0; }, 20000);
    return outcome;
}

// Settings with only the page address set; enabled keeps its default-constructed value.
UpdateCheck::Settings pageAt(const QString& address)
{
    UpdateCheck::Settings settings;
    settings.pageAddress = address;
    return settings;
}

// The seven lines logged once an archive name has been found, in fixed order: archive, both
// version strings, both majors, both minors. Callers pass "%1" as the address so pages() can fill
// it in later.
QStringList evaluatedLines(const QString& address, const QString& archive, const QString& webVersion,
                           const QString& evmVersion, int webMajor, int evmMajor, int webMinor, int evmMinor)
{
    return {"EVM software version name on " + address + ": " + archive,
            "EVM software version string on " + address + ": " + webVersion,
            "EVM software version string on EVM: " + evmVersion,
            "EVM software major version on " + address + ": " + QString::number(webMajor),
            "EVM software major version on EVM: " + QString::number(evmMajor),
            "EVM software minor version on " + address + ": " + QString::number(webMinor),
            "EVM software minor version on EVM: " + QString::number(evmMinor)};
}

} // namespace

class TestUpdateCheck : public QObject
{
    Q_OBJECT

private slots:
    // The rows pin the parsing rules. The major is read between a leading lowercase "v" and the
    // first dot. The minor is everything after the first dot, taken only when that dot lies past
    // position 1. Any part that is not a whole unsigned number gives 0.
    void versionNumbers_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<unsigned>("major");
        QTest::addColumn<unsigned>("minor");

        QTest::newRow("v4.7") << "v4.7" << 4u << 7u;
        QTest::newRow("no leading v") << "44.7" << 0u << 7u;
        QTest::newRow("dot at position 1") << "4.7" << 0u << 0u;
        // "3.1" after the first dot is not a number, so the minor is 0 while the major 12 still
        // counts.
        QTest::newRow("second dot") << "v12.3.1" << 12u << 0u;
        QTest::newRow("v.7") << "v.7" << 0u << 0u;
        QTest::newRow("empty") << "" << 0u << 0u;
        QTest::newRow("no dot") << "v47" << 0u << 0u;
        QTest::newRow("nothing after the dot") << "v4." << 4u << 0u;
        QTest::newRow("capital V") << "V4.7" << 0u << 7u;
        QTest::newRow("letters in the major") << "v4a.7" << 0u << 7u;
        QTest::newRow("letters in the minor") << "v4.7b" << 4u << 0u;
        QTest::newRow("v4.10") << "v4.10" << 4u << 10u;
        QTest::newRow("largest unsigned") << "v4294967295.1" << 4294967295u << 1u;
        // One past the unsigned maximum gives 0 rather than a wrapped-around value.
        QTest::newRow("beyond unsigned") << "v4294967296.1" << 0u << 1u;
        // "-1" is not an unsigned number, so the major is 0; the minor 2 is still read.
        QTest::newRow("negative") << "v-1.2" << 0u << 2u;
        QTest::newRow("archive style") << "v5.0_beta" << 5u << 0u;
    }

    void versionNumbers()
    {
        QFETCH(QString, version);
        QFETCH(unsigned, major);
        QFETCH(unsigned, minor);
        QCOMPARE(UpdateCheck::majorVersion(version), major);
        QCOMPARE(UpdateCheck::minorVersion(version), minor);
    }

    // A usable text has 1 to 64 characters, all ASCII letters, digits, ".", "_" or "-".
    void usableVersionTexts_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("usable");
        QTest::newRow("v5.0") << "v5.0" << true;
        QTest::newRow("all kinds") << "v5.0-rc_1.A" << true;
        // The 64-character limit is inclusive: "v" plus 63 digits passes, and one more digit
        // fails.
        QTest::newRow("64 characters") << "v" + QString(63, QLatin1Char('1')) << true;
        QTest::newRow("65 characters") << "v" + QString(64, QLatin1Char('1')) << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("markup") << "v5.0<b>" << false;
        QTest::newRow("quote") << "v5.0\"" << false;
        QTest::newRow("space") << "v5 0" << false;
        QTest::newRow("slash") << "../v5.0" << false;
        QTest::newRow("Latin-1 letter") << QString::fromUtf8("v5.\xc3\xa9") << false;
    }

    void usableVersionTexts()
    {
        QFETCH(QString, version);
        QFETCH(bool, usable);
        QCOMPARE(UpdateCheck::isUsableVersionText(version), usable);
    }

    // Known types 1 to 3 give their default https page without logging. Any other index gives an
    // empty address and logs two lines.
    void productPages()
    {
        QNetworkAccessManager network;
        UpdateCheck updateCheck(&network);
        QStringList lines;
        connect(&updateCheck, &UpdateCheck::logLine, [&lines](const QString& line) { lines << line; });
        for (int type : {1, 2, 3}) {
            QVERIFY(updateCheck.productPageAddress(type).startsWith(QLatin1String("https://")));
            QCOMPARE(updateCheck.productPageAddress(type), UpdateCheck::defaultProductPageAddress(type));
        }
        // A set of size 3 shows the three default pages are all different.
        QCOMPARE(QSet<QString>({UpdateCheck::defaultProductPageAddress(1), UpdateCheck::defaultProductPageAddress(2),
                                UpdateCheck::defaultProductPageAddress(3)})
                     .size(),
                 3);
        QCOMPARE(lines, QStringList());
        QCOMPARE(updateCheck.productPageAddress(4), QString());
        QCOMPARE(updateCheck.productPageAddress(-1), QString());
        QCOMPARE(lines, (QStringList{"Unknown device type index: 4", "Skipping update check.",
                                     "Unknown device type index: -1", "Skipping update check."}));

        // A mirror stands for every variant, but not for an unknown one.
        lines.clear();
        // A configured page stands for every known type, but type 0 is still refused. A
        // non-http(s) address is refused with its own line, followed by "Skipping update check.".
        updateCheck.setSettings(pageAt(QStringLiteral("http://mirror.lab/evm.html")));
        QCOMPARE(updateCheck.productPageAddress(2), QStringLiteral("http://mirror.lab/evm.html"));
        QCOMPARE(updateCheck.productPageAddress(0), QString());
        updateCheck.setSettings(pageAt(QStringLiteral("file:///etc/passwd")));
        QCOMPARE(updateCheck.productPageAddress(1), QString());
        QCOMPARE(lines, (QStringList{"Unknown device type index: 0", "Skipping update check.",
                                     "Update page address file:///etc/passwd is not an http or https address.",
                                     "Skipping update check."}));
    }

    // response is the raw HTTP reply the server sends. lines are the expected log lines after the
    // first two, and message says whether an update message is expected.
    void pages_data()
    {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<QString>("evmVersion");
        // After "Checking ..." and "Trying to retrieve ..."; %1 the address, %2 the body's length.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("message");

        // The archive is found inside an href. Its version string is the part between
        // "Nimbus_Driver_Linux_" and ".zip", here "v5.0".
        const QByteArray newer = "<html><body><a href=\"/dl/Nimbus_Driver_Linux_v5.0.zip\">Driver</a></body></html>";
        const QString length = QStringLiteral("Length of downloaded web page: %2");
        const QString start = QStringLiteral("Could not find EVM software on NIMBUS website (version string start).");
        const QString end = QStringLiteral("Could not find EVM software on NIMBUS website (version string end).");

        QTest::newRow("newer") << PageServer::page(newer) << "v4.7"
                               << (QStringList{length}
                                   + evaluatedLines("%1", "Nimbus_Driver_Linux_v5.0.zip", "v5.0", "v4.7", 5, 4, 0, 7))
                               << true;
        QTest::newRow("same") << PageServer::page("Nimbus_Driver_Linux_v4.7.zip") << "v4.7"
                              << (QStringList{length}
                                  + evaluatedLines("%1", "Nimbus_Driver_Linux_v4.7.zip", "v4.7", "v4.7", 4, 4, 7, 7))
                              << false;
        QTest::newRow("older") << PageServer::page("Nimbus_Driver_Linux_v4.6.zip") << "v4.7"
                               << (QStringList{length}
                                   + evaluatedLines("%1", "Nimbus_Driver_Linux_v4.6.zip", "v4.6", "v4.7", 4, 4, 6, 7))
                               << false;
        // Majors are compared first: 3 < 4, so no message even though the page's minor 9 is above
        // 0.
        QTest::newRow("older major, larger minor")
            << PageServer::page("Nimbus_Driver_Linux_v3.9.zip") << "v4.0"
            << (QStringList{length} + evaluatedLines("%1", "Nimbus_Driver_Linux_v3.9.zip", "v3.9", "v4.0", 3, 4, 9, 0))
            << false;
        // 10 > 9 as numbers gives a message, where a text comparison of "10" and "9" would not.
        QTest::newRow("numbers, not text")
            << PageServer::page("Nimbus_Driver_Linux_v4.10.zip") << "v4.9"
            << (QStringList{length}
                + evaluatedLines("%1", "Nimbus_Driver_Linux_v4.10.zip", "v4.10", "v4.9", 4, 4, 10, 9))
            << true;
        // "unknown" parses as 0.0, so the page's 0.1 wins on the minor and a message follows.
        QTest::newRow("EVM without a usable version")
            << PageServer::page("Nimbus_Driver_Linux_v0.1.zip") << "unknown"
            << (QStringList{length}
                + evaluatedLines("%1", "Nimbus_Driver_Linux_v0.1.zip", "v0.1", "unknown", 0, 0, 1, 0))
            << true;
        // The EVM version is logged with "<" and ">" replaced by "?". It does not start with "v",
        // so its major is 0, and the page's 4.6 counts as newer.
        QTest::newRow("EVM version with markup is logged harmless")
            << PageServer::page("Nimbus_Driver_Linux_v4.6.zip") << "<b>v4.7</b>"
            << (QStringList{length}
                + evaluatedLines("%1", "Nimbus_Driver_Linux_v4.6.zip", "v4.6", "?b?v4.7?/b?", 4, 0, 6, 0))
            << true;
        // Only the first archive on the page is used; the later v9.9 plays no part.
        QTest::newRow("two archives: the first")
            << PageServer::page("Nimbus_Driver_Linux_v4.8.zip and Nimbus_Driver_Linux_v9.9.zip") << "v4.7"
            << (QStringList{length} + evaluatedLines("%1", "Nimbus_Driver_Linux_v4.8.zip", "v4.8", "v4.7", 4, 4, 8, 7))
            << true;
        QTest::newRow("no archive") << PageServer::page("<html>Drivers: soon</html>") << "v4.7"
                                    << QStringList{length, start} << false;
        // The start text is matched case-sensitively, so a lowercase name is not found.
        QTest::newRow("case matters") << PageServer::page("nimbus_driver_linux_v5.0.zip") << "v4.7"
                                      << QStringList{length, start} << false;
        // A ".zip" before the start text does not count. With none after it, the "version string
        // end" line is logged.
        QTest::newRow("no .zip after the start")
            << PageServer::page(".zip Nimbus_Driver_Linux_v5.0.tar.gz") << "v4.7" << QStringList{length, end} << false;
        // An archive placed after a NUL byte is not found, so the row expects the start line.
        QTest::newRow("archive behind a NUL byte")
            << PageServer::page(QByteArray("<html>\0", 7) + "Nimbus_Driver_Linux_v5.0.zip") << "v4.7"
            << QStringList{length, start} << false;
        // The version here is 32 characters: "v9.0" plus a 28-character tag. The tag is refused
        // and logged with "<" and ">" shown as "?".
        QTest::newRow("markup in the version")
            << PageServer::page("Nimbus_Driver_Linux_v9.0<img src=x onerror=alert(1)>.zip") << "v4.7"
            << QStringList{length,
                           "EVM software version string on %1 is not usable (32 characters, at most 64 of letters, "
                           "digits, \".\", \"_\" and \"-\"): v9.0?img src=x onerror=alert(1)?"}
            << false;
        // "v9." plus 100 nines is 103 characters, but the log quotes only the first 64: "v9." and
        // 61 nines.
        QTest::newRow("endless version")
            << PageServer::page("Nimbus_Driver_Linux_v9." + QByteArray(100, '9') + ".zip") << "v4.7"
            << QStringList{length, "EVM software version string on %1 is not usable (103 characters, at most 64 of "
                                   "letters, digits, \".\", \"_\" and \"-\"): v9."
                                       + QString(61, QLatin1Char('9'))}
            << false;
        // On an error status the body is not searched, so the newer archive in it is ignored.
        QTest::newRow("404 naming a newer archive")
            << PageServer::response(404, "Not Found", "Nimbus_Driver_Linux_v9.0.zip") << "v4.7"
            << QStringList{"Could not retrieve %1: HTTP status 404."} << false;
        QTest::newRow("500") << PageServer::response(500, "<b>Oops</b>", "Nimbus_Driver_Linux_v9.0.zip") << "v4.7"
                             << QStringList{"Could not retrieve %1: HTTP status 500."} << false;
        // A 302 is reported as an error rather than followed; pages() checks that only one request
        // arrived.
        QTest::newRow("redirect")
            << PageServer::response(302, "Found", "Nimbus_Driver_Linux_v9.0.zip", "Location: /elsewhere\r\n") << "v4.7"
            << QStringList{"Could not retrieve %1: HTTP status 302 (redirections are not followed)."} << false;
        // A 200 page with an empty body still logs its length, then fails on the start text.
        QTest::newRow("empty 200 page") << PageServer::page("") << "v4.7" << QStringList{length, start} << false;
    }

    void pages()
    {
        QFETCH(QByteArray, response);
        QFETCH(QString, evmVersion);
        QFETCH(QStringList, lines);
        QFETCH(bool, message);

        PageServer server;
        QVERIFY(server.isListening());
        server.setResponse(response);
        const QString address = server.address(QStringLiteral("/products/nimbusc"));
        const Outcome outcome = check(pageAt(address), 3, evmVersion);

        // The body length is what follows the blank line ending the headers. If "\r\n\r\n" starts
        // at index 40, the body starts at 44, and the length is the size minus 44.
        const int bodyLength = response.size() - (response.indexOf("\r\n\r\n") + 4);
        // Every row that sends a request begins with these two lines; the rows list only what
        // follows.
        QStringList expected{"Checking for EVM software updates.", "Trying to retrieve " + address};
        for (const QString& line : lines)
            expected << QString(line)
                            .replace(QLatin1String("%1"), address)
                            .replace(QLatin1String("%2"), QString::number(bodyLength));
        QCOMPARE(outcome.lines, expected);
        // One request, and a redirection was not followed.
        QCOMPARE(server.requests(), QList<QByteArray>{"GET /products/nimbusc HTTP/1.1"});
        if (!message) {
            QCOMPARE(outcome.messages, QStringList());
            return;
        }
        QCOMPARE(outcome.messages.size(), 1);
        // The message links to the page with "#tab/tools" appended and then names the archive.
        QVERIFY(outcome.messages.first().startsWith("<div align=\"center\">New EVM software version found on<br><a "
                                                    "href=\""
                                                    + address + "#tab/tools\">" + address
                                                    + "</a><br><br>Please update to<br>Nimbus_Driver_Linux_v"));
    }

    // The "&" in the query becomes "&amp;" both in the href and in the link text. updateMessage
    // also turns quotes, "<" and ">" into entities, in the address and in the archive name.
    void messageIsEscaped()
    {
        PageServer server;
        server.setResponse(PageServer::page("Nimbus_Driver_Linux_v5.0.zip"));
        const QString address = server.address(QStringLiteral("/page?variant=c&lang=en"));
        const Outcome outcome = check(pageAt(address), 1, QStringLiteral("v4.7"));
        // The escaped address is built through the server too, so host and port match the real
        // one.
        const QString escaped = server.address(QStringLiteral("/page?variant=c&amp;lang=en"));
        QCOMPARE(outcome.messages, QStringList{"<div align=\"center\">New EVM software version found on<br><a href=\""
                                               + escaped + "#tab/tools\">" + escaped
                                               + "</a><br><br>Please update to<br>Nimbus_Driver_Linux_v5.0.zip</div>"});
        QCOMPARE(
            UpdateCheck::updateMessage(QStringLiteral("https://x/\"><script>"), QStringLiteral("a<b>.zip")),
            QStringLiteral("<div align=\"center\">New EVM software version found on<br><a "
                           "href=\"https://x/&quot;&gt;&lt;script&gt;#tab/tools\">https://x/&quot;&gt;&lt;script&gt;"
                           "</a><br><br>Please update to<br>a&lt;b&gt;.zip</div>"));
    }

    // The server is destroyed in its own scope, so its address points at a closed port and the
    // check logs "Connection refused".
    void noServer()
    {
        QString address;
        {
            PageServer gone;
            address = gone.address(QStringLiteral("/products/nimbusa"));
        }
        const Outcome outcome = check(pageAt(address), 1, QStringLiteral("v4.7"));
        QCOMPARE(outcome.lines, (QStringList{"Checking for EVM software updates.", "Trying to retrieve " + address,
                                             "Could not retrieve " + address + ": Connection refused"}));
        QCOMPARE(outcome.messages, QStringList());
    }

    // The body is one byte over MaximumPageBytes before the archive name. The check stops with the
    // size line and never reports the archive.
    void pageTooLarge()
    {
        PageServer server;
        server.setResponse(
            PageServer::page(QByteArray(UpdateCheck::MaximumPageBytes + 1, 'x') + "Nimbus_Driver_Linux_v9.0.zip"));
        const QString address = server.address(QStringLiteral("/big"));
        const Outcome outcome = check(pageAt(address), 2, QStringLiteral("v4.7"));
        QCOMPARE(outcome.lines, (QStringList{"Checking for EVM software updates.", "Trying to retrieve " + address,
                                             "Could not retrieve " + address + ": the page is larger than 8 MiB."}));
        QCOMPARE(outcome.messages, QStringList());
    }

    // Switched off logs one line, not even "Checking...". An unknown type logs three. Neither
    // sends a request.
    void withoutRequest_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("deviceType");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("switched off") << false << 1 << QStringList{"EVM software update check is switched off."};
        QTest::newRow("unknown device type") << true << 0
                                             << QStringList{"Checking for EVM software updates.",
                                                            "Unknown device type index: 0", "Skipping update check."};
    }

    void withoutRequest()
    {
        QFETCH(bool, enabled);
        QFETCH(int, deviceType);
        QFETCH(QStringList, lines);
        PageServer server;
        server.setResponse(PageServer::page("Nimbus_Driver_Linux_v9.0.zip"));
        UpdateCheck::Settings settings = pageAt(server.address(QStringLiteral("/p")));
        settings.enabled = enabled;
        const Outcome outcome = check(settings, deviceType, QStringLiteral("v4.7"));
        // The 200 ms give any stray request time to reach the server before the test asserts that
        // none came.
        QTest::qWait(200);
        QCOMPARE(outcome.lines, lines);
        QCOMPARE(server.requests(), QList<QByteArray>());
    }

    // claimFirstActivation returns true on the first call for a given object only.
    void runsOnlyOnce()
    {
        QNetworkAccessManager network;
        UpdateCheck updateCheck(&network);
        QVERIFY(updateCheck.claimFirstActivation());
        QVERIFY(!updateCheck.claimFirstActivation());
        QVERIFY(!updateCheck.claimFirstActivation());
    }

    void settingsFromTheUsersFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("user.ini"));
        // The file does not exist yet in the fresh folder: enabled defaults to true and the page
        // to empty.
        QCOMPARE(UpdateCheck::readSettings(path).enabled, true);
        QCOMPARE(UpdateCheck::readSettings(path).pageAddress, QString());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A key outside the [UpdateCheck] group is written alongside to show it does not disturb
        // the two keys read.
        file.write("sbThreshold=20\n[UpdateCheck]\nEnabled=false\nPageAddress=http://mirror.lab/evm.html\n");
        file.close();
        QCOMPARE(UpdateCheck::readSettings(path).enabled, false);
        QCOMPARE(UpdateCheck::readSettings(path).pageAddress, QStringLiteral("http://mirror.lab/evm.html"));
    }
};

// Runs without a GUI application: the update check needs only the event loop and the network.
QTEST_GUILESS_MAIN(TestUpdateCheck)

#include "tst_updatecheck.moc"
