// SPDX-License-Identifier: GPL-3.0-or-later
// The Python client (clients/python) against the program and the simulated
// module (nimbus-evm-sim, NIMBUS_EVM_SIM_PATH): it records 100 frames in the
// 8 x 8 mode to a CSV file, which must hold exactly the lines the program
// logged during the same run. Skipped without python3.

#include "evmsimprocess.h"
#include "logformat.h"
#include "mainwindow.h"

#include "controls/kelstatusfield.h"

#include <QComboBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestPythonClient : public QObject
{
    Q_OBJECT

private slots:
    void recordsWhatTheProgramLogged();
};

void TestPythonClient::recordsWhatTheProgramLogged()
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        QSKIP("no python3");

    EvmSimProcess simulator(QStringLiteral(NIMBUS_EVM_SIM_PATH));
    QVERIFY(simulator.start({QStringLiteral("--device-type"), QStringLiteral("c")}));
    MainWindow window;
    // Every line the program hands to its logger, as the cycle produces them.
    QStringList logged;
    const auto note = [&logged](const QString& text) {
        for (const QString& line : LogFormat::withLineEnds(text).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            logged << line;
    };
    connect(&window.measurementCycle(), &MeasurementCycle::recordWritten, this, note);
    connect(&window.measurementCycle(), &MeasurementCycle::errorReported, this, note);
    window.show();
    auto* deviceType = window.findChild<KelStatusField*>(QStringLiteral("sfDeviceType"));
    QTRY_COMPARE_WITH_TIMEOUT(deviceType->text(), QStringLiteral("NimbusC"), 30000);

    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("frames.csv"));
    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PYTHONPATH"), QStringLiteral(KEL_SOURCE_DIR "/clients/python"));
    environment.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    client.setProcessEnvironment(environment);
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(python, {QStringLiteral("-m"), QStringLiteral("nimbusevm"), QStringLiteral("record"),
                          QStringLiteral("--frames"), QStringLiteral("100"), QStringLiteral("--zone-mode"),
                          QStringLiteral("8 x 8"), csv});
    QVERIFY(client.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(client.state() == QProcess::NotRunning, 180000);
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
    QCOMPARE(window.findChild<QComboBox*>(QStringLiteral("cbPixels"))->currentText(), QStringLiteral("8 x 8"));

    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(file.readAll());
    QVERIFY(text.endsWith(QStringLiteral("\r\n")));
    const QString header = LogFormat::headerBlock();
    QVERIFY(text.startsWith(header));
    const QStringList lines = text.mid(header.size()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^#RES;"))).size(), 100);
    QVERIFY(lines.value(0).startsWith(QLatin1String("#VER;")));
    QVERIFY(lines.value(1).startsWith(QLatin1String("#CAL;")));
    QVERIFY(lines.last().startsWith(QLatin1String("#RES;")));

    // The same lines in the same order as the program logged them, from the
    // greeting's calibration record (unique by its timestamp) on.
    const int start = logged.indexOf(lines.value(1));
    QVERIFY2(start > 0, qPrintable(lines.value(1)));
    QCOMPARE(logged.value(start - 1), lines.value(0));
    QVERIFY(logged.size() >= start - 1 + lines.size());
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(lines.at(i), logged.at(start - 1 + i));
    // All 64 zones of every frame carry 4 values each.
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^#OBJ;"))).first().split(QLatin1Char(';')).size(), 293);
}

QTEST_MAIN(TestPythonClient)
#include "tst_pythonclient.moc"
