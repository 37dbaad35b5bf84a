// SPDX-License-Identifier: GPL-3.0-or-later
#include "commandtesthelpers.h"
#include "gethistogramcommand.h"

#include <QtTest>

#include <vector>

namespace {

// A histogram answer: tag, then `bins` values first + i.
std::vector<unsigned char> answer(quint32 tag, int bins, quint32 first, int length = -1)
{
    // Four tag bytes and then four bytes per bin, all little-endian; with no bins the answer is
    // the bare tag.
    std::vector<unsigned char> bytes(size_t(4 + 4 * bins), 0);
    ResultPayload::putLe32(bytes.data(), tag);
    for (int i = 0; i < bins; ++i)
        ResultPayload::putLe32(bytes.data() + 4 + 4 * i, first + quint32(i));
    // Cuts the answer short, or pads it with zero bytes when `length` is larger.
    if (length >= 0)
        bytes.resize(size_t(length));
    return bytes;
}

// Takes the bytes by value, so each call decodes its own buffer.
bool receive(GetHistogramCommand& command, std::vector<unsigned char> bytes)
{
    return command.deserialize(bytes.data(), unsigned(bytes.size()));
}

// The six request bytes for the current setup.
QByteArray request(GetHistogramCommand& command)
{
    // Returns an empty array when serializing fails, which tests can tell from any real request.
    unsigned char buffer[6] = {};
    if (!command.serialize(buffer, sizeof buffer))
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(buffer), 6);
}

// Expected bins first, first + 1, and so on: the decoded form of answer()'s values.
QVector<double> ramp(int bins, double first)
{
    QVector<double> values;
    for (int i = 0; i < bins; ++i)
        values.append(first + i);
    return values;
}

} // namespace

class TestGetHistogramCommand : public QObject
{
    Q_OBJECT

private slots:
    void baseParameters()
    {
        GetHistogramCommand command;
        QCOMPARE(int(command.protocol()), 0x01);
        QCOMPARE(command.serializeSize(), 6u);
        // 1028 = 4 + 4 x 256, room for the tag and the largest answer, a 256-bin calibration
        // histogram.
        QCOMPARE(command.deserializeSize(), 1028u);
        QCOMPARE(command.callingType(), KelCore::Communication::IComObject::RequestAndResponse);
        QCOMPARE(command.tracePattern(), 1u);
    }

    void wireKindAndChannel_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("wireKind");
        QTest::addColumn<int>("wireChannel");
        // Long-range channels map to wire channels through a per-mode table: in 4 x 4, channel 8
        // goes to 11, while 3 x 3 channel 8 goes to 9. Channels past the table, and reference
        // channels other than 1, go to wire channel 0. Reference channel 1 becomes long-range wire
        // channel 10, and other kinds keep their channel.
        QTest::newRow("long range 4 x 4, channel 8 skips 9 and 10") << 2 << 8 << 4 << 2 << 11;
        QTest::newRow("long range 3 x 3, channel 8") << 2 << 8 << 3 << 2 << 9;
        QTest::newRow("long range 8 x 8, last table entry") << 2 << 15 << 8 << 2 << 18;
        QTest::newRow("long range 4 x 4, beyond the table") << 2 << 16 << 4 << 2 << 0;
        QTest::newRow("long range 3 x 6, last table entry") << 2 << 17 << 6 << 2 << 19;
        QTest::newRow("long range 3 x 6, beyond the table") << 2 << 18 << 6 << 2 << 0;
        QTest::newRow("long range channel 0") << 2 << 0 << 3 << 2 << 1;
        QTest::newRow("reference channel 1") << 4 << 1 << 4 << 2 << 10;
        QTest::newRow("reference channel 0") << 4 << 0 << 4 << 2 << 0;
        QTest::newRow("reference channel 2") << 4 << 2 << 4 << 2 << 0;
        QTest::newRow("electrical calibration") << 0 << 3 << 3 << 0 << 3;
        QTest::newRow("unknown kind sent as is") << 7 << 5 << 3 << 7 << 5;
    }
    void wireKindAndChannel()
    {
        QFETCH(int, kind);
        QFETCH(int, channel);
        QFETCH(int, columns);
        QFETCH(int, wireKind);
        QFETCH(int, wireChannel);
        GetHistogramCommand command;
        command.setup(uint8_t(kind), uint8_t(channel), uint8_t(columns));
        QCOMPARE(int(command.wireKind()), wireKind);
        QCOMPARE(int(command.wireChannel()), wireChannel);
        // The key packs the wire kind into the high byte: (2, 11) gives 523.
        QCOMPARE(int(command.histogramKey()), wireKind * 256 + wireChannel);
        // The request is kind and channel as two bytes, then a four-byte tag, zero here because
        // nothing was received. Wire (2, 11) gives 02 0b 00 00 00 00.
        QCOMPARE(request(command),
                 QByteArray::fromHex(QByteArray::number(wireKind * 256 + wireChannel, 16).rightJustified(4, '0'))
                     + QByteArray(4, '\0'));
    }

    void serializeNeedsSixBytes()
    {
        GetHistogramCommand command;
        unsigned char buffer[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        // A buffer one byte short fails before anything is written or logged.
        QVERIFY(!command.serialize(buffer, 5));
        QCOMPARE(int(buffer[0]), 0xAA);
        QVERIFY(command.telegramLog().isEmpty());
    }

    // The tag of an answer goes back only with the next request for the same
    // wire kind and channel.
    void tagsPerWireKindAndChannel()
    {
        GetHistogramCommand command;
        command.setup(GetHistogramCommand::LongRange, 8, 4); // wire (2, 11)
        QVERIFY(receive(command, answer(0x11223344, 128, 0)));

        command.setup(GetHistogramCommand::LongRange, 8, 4);
        // The stored tag 0x11223344 follows kind and channel in little-endian order.
        QCOMPARE(request(command), QByteArray::fromHex("020b44332211"));
        command.setup(GetHistogramCommand::LongRange, 9, 4); // wire (2, 12)
        // Any other wire kind and channel, even the same kind, still sends tag 0.
        QCOMPARE(request(command), QByteArray::fromHex("020c00000000"));
        command.setup(GetHistogramCommand::ElectricalCalibration, 11, 4); // wire (0, 11)
        QCOMPARE(request(command), QByteArray::fromHex("000b00000000"));
        // Reference channel 1 is wire (2, 10): untouched too.
        command.setup(GetHistogramCommand::Reference, 1, 4);
        QCOMPARE(request(command), QByteArray::fromHex("020a00000000"));

        // Reset keeps the tags: the module would otherwise resend everything.
        command.reset();
        command.setup(GetHistogramCommand::LongRange, 8, 4);
        // tag() still returns the stored value after reset().
        QCOMPARE(command.tag(2, 11), 0x11223344u);
        QCOMPARE(request(command), QByteArray::fromHex("020b44332211"));
    }

    void records_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<int>("bins");
        // Long-range names carry channel + 1 in two digits, so channel 0 is #HLONG01 and channel
        // 15 is #HLONG16. Reference and calibration names carry the channel itself.
        QTest::newRow("long range channel 0") << 2 << 0 << 3 << "#HLONG01" << 128;
        QTest::newRow("long range channel 15") << 2 << 15 << 4 << "#HLONG16" << 128;
        QTest::newRow("reference channel 1") << 4 << 1 << 4 << "#HOCAL1" << 128;
        QTest::newRow("reference channel 0") << 4 << 0 << 3 << "#HOCAL0" << 128;
        QTest::newRow("electrical calibration 4") << 0 << 4 << 3 << "#HECAL4" << 256;
    }
    void records()
    {
        QFETCH(int, kind);
        QFETCH(int, channel);
        QFETCH(int, columns);
        QFETCH(QString, tag);
        QFETCH(int, bins);
        GetHistogramCommand command;
        command.setup(uint8_t(kind), uint8_t(channel), uint8_t(columns));
        // Bins start at 4000000000, above the signed 32-bit range; the last, 4000000255 at most,
        // still fits unsigned. Record text and doubles must both show it unchanged.
        QVERIFY(receive(command, answer(1, bins, 4000000000u)));
        const QString record = command.record();
        QVERIFY(record.endsWith(QLatin1String("\r\n")));
        QCOMPARE(record.count(QLatin1String("\r\n")), 1);
        const QStringList fields = fieldsOf(record);
        QCOMPARE(fields.size(), 1 + bins);
        QCOMPARE(fields.first(), tag);
        QCOMPARE(fields[1], QStringLiteral("4000000000"));
        QCOMPARE(fields.last(), QString::number(4000000000u + bins - 1));
        QCOMPARE(command.histogramValues(), ramp(bins, 4000000000.0));
    }

    void referenceChannel1SharesLongRangeWireChannel10()
    {
        GetHistogramCommand command;
        command.setup(GetHistogramCommand::Reference, 1, 4);
        QVERIFY(receive(command, answer(5, 128, 700)));
        command.setup(GetHistogramCommand::Reference, 0, 4);
        // Reference channel 0 has received nothing, so it shows 128 zero bins, not channel 1's
        // data.
        QCOMPARE(command.histogramValues(), QVector<double>(128, 0.0));
        command.setup(GetHistogramCommand::Reference, 1, 4);
        // Switching back returns the bins received for reference channel 1.
        QCOMPARE(command.histogramValues(), ramp(128, 700));
    }

    void electricalCalibrationChannelsWrapAtFive()
    {
        GetHistogramCommand command;
        command.setup(GetHistogramCommand::ElectricalCalibration, 7, 3);
        QVERIFY(receive(command, answer(5, 256, 10)));
        // The record names channel 7 as asked.
        QVERIFY(command.record().startsWith(QLatin1String("#HECAL7;10;11;")));
        command.setup(GetHistogramCommand::ElectricalCalibration, 2, 3);
        // Channel 2 reads the bins stored under channel 7, 7 wrapping past five to 2.
        QCOMPARE(command.histogramValues(), ramp(256, 10));
    }

    void bareTagKeepsPreviousBinsAndLogsNothing()
    {
        GetHistogramCommand command;
        command.setup(GetHistogramCommand::LongRange, 3, 3);
        QVERIFY(receive(command, answer(9, 128, 100)));
        QVERIFY(!command.record().isEmpty());

        command.setup(GetHistogramCommand::LongRange, 3, 3);
        // A 4-byte answer carries only a tag, meaning nothing is newer. It decodes without error
        // but writes no record.
        QVERIFY(receive(command, answer(10, 0, 0)));
        QCOMPARE(command.record(), QString());
        QCOMPARE(command.histogramValues(), ramp(128, 100));
        // 3 x 3 channel 3 is wire (2, 4); its tag stays 9, not the bare answer's 10.
        QCOMPARE(command.tag(2, 4), 9u);
    }

    // Anything between a bare tag and a complete histogram is broken: the
    // previous bins, the tag and the log stay as they were.
    void incompleteAnswersFail_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("length");
        // Lengths cover empty, shorter than a tag, a tag with a partial bin, and just short of
        // full. Calibration answers need 256 bins, so a complete 128-bin body is still too short
        // for them.
        QTest::newRow("nothing") << 2 << 0;
        QTest::newRow("three bytes") << 2 << 3;
        QTest::newRow("tag and one byte") << 2 << 5;
        QTest::newRow("long range one byte short") << 2 << 4 + 4 * 128 - 1;
        QTest::newRow("calibration with only 128 bins") << 0 << 4 + 4 * 128;
        QTest::newRow("calibration one byte short") << 0 << 4 + 4 * 256 - 1;
    }
    void incompleteAnswersFail()
    {
        QFETCH(int, kind);
        QFETCH(int, length);
        // Only electrical calibration (kind 0) carries 256 bins; the other kinds here carry 128.
        const int bins = kind == 0 ? 256 : 128;
        GetHistogramCommand command;
        command.setup(uint8_t(kind), 1, 3);
        // A good answer first, so there are bins, a tag and a log for the broken one to leave
        // alone.
        QVERIFY(receive(command, answer(9, bins, 100)));

        command.setup(uint8_t(kind), 1, 3);
        QVERIFY(!receive(command, answer(77, bins, 5000, length)));
        QCOMPARE(command.record(), QString());
        QCOMPARE(command.histogramValues(), ramp(bins, 100));
        // The tag stays 9, not the broken answer's 77.
        QCOMPARE(command.tag(command.wireKind(), command.wireChannel()), 9u);
        // The broken answer is still visible in the dump.
        QVERIFY(command.telegramLog().startsWith(QLatin1String("#DRX;GET_HISTOGRAM;")));
    }

    void longerAnswerUsesItsBins()
    {
        GetHistogramCommand command;
        command.setup(GetHistogramCommand::LongRange, 0, 3);
        QVERIFY(receive(command, answer(1, 256, 0)));
        // A long-range record keeps 1 + 128 fields even when the answer holds 256 bins.
        QCOMPARE(fieldsOf(command.record()).size(), 129);
    }

    void unknownKindStoresTagOnly()
    {
        GetHistogramCommand command;
        command.setup(7, 5, 3);
        // Kind 7 has no histogram layout: only its tag is kept, so no record and no bins.
        QVERIFY(receive(command, answer(0xABCD, 1, 1)));
        QCOMPARE(command.record(), QString());
        QVERIFY(command.histogramValues().isEmpty());
        QCOMPARE(command.tag(7, 5), 0xABCDu);
    }

    void resetClearsBinsAndRequest()
    {
        GetHistogramCommand command;
        command.setup(GetHistogramCommand::LongRange, 2, 3);
        QVERIFY(receive(command, answer(1, 128, 50)));
        command.reset();
        // reset() returns the requested kind and channel to 0 and empties the log.
        QCOMPARE(int(command.requestedKind()), 0);
        QCOMPARE(int(command.requestedChannel()), 0);
        QVERIFY(command.telegramLog().isEmpty());
        command.setup(GetHistogramCommand::LongRange, 2, 3);
        // The stored bins are cleared too, unlike the tags kept in tagsPerWireKindAndChannel.
        QCOMPARE(command.histogramValues(), QVector<double>(128, 0.0));
    }

    void telegramLines()
    {
        // The fixed start time appears as the third field of both log lines.
        FakeClock clock(1700000000001);
        GetHistogramCommand command;
        command.setup(GetHistogramCommand::LongRange, 8, 4);
        QVERIFY(!request(command).isEmpty());
        // A 4-byte all-zero answer: tag 0 and no bins.
        QVERIFY(receive(command, answer(0, 0, 0, 4)));
        // Each line holds direction, command name, time and the bytes as two-digit hex: the six
        // request bytes, then the four answer bytes.
        QCOMPARE(command.telegramLog(), QStringLiteral("#DTX;GET_HISTOGRAM;1700000000001;02;0b;00;00;00;00\r\n"
                                                       "#DRX;GET_HISTOGRAM;1700000000001;00;00;00;00\r\n"));
        // A new setup starts a new exchange.
        command.setup(GetHistogramCommand::LongRange, 8, 4);
        // setup() empties the log, so it only ever holds the current exchange.
        QVERIFY(command.telegramLog().isEmpty());
    }
};

// Runs without creating any application object.
QTEST_APPLESS_MAIN(TestGetHistogramCommand)
#include "tst_gethistogramcommand.moc"
