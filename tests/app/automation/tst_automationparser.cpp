// SPDX-License-Identifier: GPL-3.0-or-later
// The automation command language, read by read: letters and arguments,
// commands split over reads, text outside parentheses, the length limit and
// the HTTP check at the start of a connection.

#include "automationparser.h"

#include <QtTest>

namespace {

// "I550" style: the kind's letter and the value, "X" for invalid.
QString describe(const QVector<AutomationCommand>& commands)
{
    // The letter at index `kind` names that kind, so this string must follow the order of the
    // AutomationCommand kinds, with the invalid kind at index 0.
    static const char Letters[] = "XITMCPSHRL";
    QStringList parts;
    // Each command becomes its letter followed by its value, joined by spaces: Iterations with 550
    // gives "I550". No commands give an empty string, which the "unterminated" row expects.
    for (const AutomationCommand& command : commands)
        parts << QString(QLatin1Char(Letters[command.kind])) + QString::number(command.value);
    return parts.join(QLatin1Char(' '));
}

// All reads go through the same parser in order, so a fragment left by one read is completed by
// the next. The commands of every read are described together.
QString feedAll(AutomationParser& parser, const QList<QByteArray>& reads)
{
    QVector<AutomationCommand> all;
    for (const QByteArray& read : reads)
        all += parser.feed(read);
    return describe(all);
}

} // namespace

class TestAutomationParser : public QObject
{
    Q_OBJECT

private slots:
    void commands_data();
    void commands();
    void overlongCommandIsDroppedAndLeft();
    void httpRequestIsNeverParsed_data();
    void httpRequestIsNeverParsed();
    void resetForgetsTheFragment();
};

// Each row gives the reads, fed one after another, and the description of every command they
// yield.
void TestAutomationParser::commands_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QString>("expected");

    QTest::newRow("measure") << QList<QByteArray>{"(M1)"} << "M0";
    QTest::newRow("lower-case measure") << QList<QByteArray>{"(m1)"} << "M0";
    QTest::newRow("letter alone is invalid") << QList<QByteArray>{"(M)"} << "X0";
    QTest::newRow("empty is invalid") << QList<QByteArray>{"()"} << "X0";
    // "(I5" leaves an open fragment and no command. "50)" closes it, so the digits of both reads
    // form one value, 550.
    QTest::newRow("split over reads") << QList<QByteArray>{"(I5", "50)"} << "I550";
    QTest::newRow("outside text ignored") << QList<QByteArray>{"xx(T6)yy"} << "T6";
    QTest::newRow("unknown letter") << QList<QByteArray>{"(Z12)"} << "X0";
    // A known letter with an unreadable number keeps its kind and gets the value 0. An unknown
    // letter gives the invalid kind instead.
    QTest::newRow("iterations, invalid number") << QList<QByteArray>{"(Iabc)"} << "I0";
    QTest::newRow("negative threshold") << QList<QByteArray>{"(T-3)"} << "T-3";
    // 258 is 0x102, and its low 8 bits are 0x02, so the value is 2.
    QTest::newRow("zone mode, low 8 bits") << QList<QByteArray>{"(P258)"} << "P2";
    QTest::newRow("spad map") << QList<QByteArray>{"(S9)"} << "S9";
    QTest::newRow("calibration") << QList<QByteArray>{"(c1)"} << "C1";
    QTest::newRow("histograms both") << QList<QByteArray>{"(H3)"} << "H3";
    // Only the argument 1 gives R1. Both 2 and 0 give R0.
    QTest::newRow("short range on only for 1") << QList<QByteArray>{"(R1)(R2)(r0)"} << "R1 R0 R0";
    QTest::newRow("link status, argument ignored") << QList<QByteArray>{"(L1)(lx)"} << "L0 L0";
    QTest::newRow("link status needs an argument character") << QList<QByteArray>{"(L)"} << "X0";
    // The second '(' becomes part of the command begun by the first, so the command text "(M1"
    // starts with no letter and is invalid.
    QTest::newRow("open parenthesis inside is text") << QList<QByteArray>{"((M1)"} << "X0";
    QTest::newRow("several in one read") << QList<QByteArray>{"(M1)(M1)\r\n(I100)"} << "M0 M0 I100";
    // The explicit length of 9 keeps the NUL in the array. The parser stops at it, so the second
    // "(M1)" is never seen.
    QTest::newRow("read ends at NUL") << QList<QByteArray>{QByteArray("(M1)\0(M1)", 9)} << "M0";
    // Each read is trimmed; the white space between the two reads is lost.
    QTest::newRow("trimmed reads") << QList<QByteArray>{"  (I5 ", " 0)"} << "I50";
    // Without a closing parenthesis nothing is emitted; the fragment stays pending.
    QTest::newRow("unterminated") << QList<QByteArray>{"(M1"} << "";
}

void TestAutomationParser::commands()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QString, expected);
    // A fresh parser for each row, so no fragment carries over from another row.
    AutomationParser parser;
    QCOMPARE(feedAll(parser, reads), expected);
}

void TestAutomationParser::overlongCommandIsDroppedAndLeft()
{
    AutomationParser parser;
    // 256 characters fit; the 257th drops the command and leaves it.
    QCOMPARE(feedAll(parser, {"(I" + QByteArray(255, '1') + ")"}), QStringLiteral("I0"));
    // One more digit makes 257 characters: the command is invalid, and the parser is no longer
    // inside it.
    QCOMPARE(feedAll(parser, {"(I" + QByteArray(256, '1') + ")"}), QStringLiteral("X0"));
    QVERIFY(!parser.isInCommand());

    // 100,000 characters in pieces: one error, nothing kept, and the command
    // after it is understood.
    QVector<AutomationCommand> all;
    all += parser.feed("(M");
    // A hundred pieces of 1000 digits each. After every piece the pending text must stay within
    // the limit, so the buffer does not grow with the input.
    for (int i = 0; i < 100; ++i) {
        all += parser.feed(QByteArray(1000, '7'));
        QVERIFY(parser.pendingLength() <= AutomationParser::MaximumCommandLength);
    }
    // The ')' ends the dropped command without a second error, and "(M1)" after it is parsed
    // normally. So 100,000 characters give exactly one X0.
    all += parser.feed(")(M1)");
    QCOMPARE(describe(all), QStringLiteral("X0 M0"));
}

void TestAutomationParser::httpRequestIsNeverParsed_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<bool>("http");
    QTest::addColumn<QString>("expected");

    // A request line at the very start marks the connection as HTTP. The "(C1)" in the body is
    // then never parsed.
    QTest::newRow("post with a command") << QList<QByteArray>{"POST / HTTP/1.1\r\nHost: 127.0.0.1:39998\r\n\r\n(C1)"}
                                         << true << "";
    // "GE" could still begin a method name, so the parser waits. The "T " of the next read makes
    // it a request, and the "(C1)" in the path is ignored.
    QTest::newRow("get split in the method") << QList<QByteArray>{"GE", "T /(C1) HTTP/1.1\r\n"} << true << "";
    // Once the connection is marked as HTTP, commands in later reads are ignored too.
    QTest::newRow("later commands too") << QList<QByteArray>{"PUT /x HTTP/1.1\r\n", "(M1)"} << true << "";
    // The check covers only the start of the connection. After a command, a request line is plain
    // outside text.
    QTest::newRow("a command first") << QList<QByteArray>{"(M1)", "GET / HTTP/1.1"} << false << "M0";
    // A prefix of a method name waits; the next byte settles it.
    QTest::newRow("prefix, then not") << QList<QByteArray>{"P", "(M1)"} << false << "M0";
    // A method name counts only when a space follows it, so "GET(M1)" is outside text followed by
    // a command.
    QTest::newRow("method without space") << QList<QByteArray>{"GET(M1)"} << false << "M0";
    QTest::newRow("white space first") << QList<QByteArray>{" (M1)"} << false << "M0";
}

void TestAutomationParser::httpRequestIsNeverParsed()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(bool, http);
    QFETCH(QString, expected);
    AutomationParser parser;
    QCOMPARE(feedAll(parser, reads), expected);
    // The verdict is read after all reads, so it also covers a decision put off by a prefix.
    QCOMPARE(parser.isHttpRequest(), http);
}

void TestAutomationParser::resetForgetsTheFragment()
{
    AutomationParser parser;
    QCOMPARE(feedAll(parser, {"(I5"}), QString());
    // Drops the pending "(I5"; without this call, "0)" would complete it as I50.
    parser.reset();
    // The next connection's "0)" is outside any command.
    QCOMPARE(feedAll(parser, {"0)(T7)"}), QStringLiteral("T7"));
    QVERIFY(!parser.isHttpRequest());
}

QTEST_GUILESS_MAIN(TestAutomationParser)
#include "tst_automationparser.moc"
