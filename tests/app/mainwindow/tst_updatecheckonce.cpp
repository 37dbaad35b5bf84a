// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's update check end to end: the simulated module
// (nimbus-evm-sim, NIMBUS_EVM_SIM_PATH, EVM software "v4.7") activates, the
// window reads the page named in the user's configuration file (a web
// server on the loopback interface, never the internet) and shows the
// "EVM Software Update" box; a second activation in the same run does not
// check again. The upload page is the last tab.

#include "evmsimprocess.h"
#include "keluploadfiledemowidget.h"
#include "logwindow.h"
#include "mainwindow.h"
#include "pageserver.h"

#include "controls/kelstatusfield.h"

#include <QMessageBox>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int ActivationTimeoutMs = 30000;

// The user's configuration folder of this test (set before the application exists).
QTemporaryDir& configHome()
{
    // Static so the folder lives for the whole run; main points XDG_CONFIG_HOME at it before the
    // application exists, so the user-scope settings path resolves inside this temporary folder.
    static QTemporaryDir dir;
    return dir;
}

QString userFile()
{
    // Builds a throwaway QSettings only to learn the path of the user-scope INI file for these
    // organisation and application names; the tests write that file directly so the window reads
    // their page address.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("NIMBUS EVM developers"),
                     QStringLiteral("NIMBUS EVM GUI"))
        .fileName();
}

// Reads and closes every message box that comes up.
class BoxReader : public QObject
{
public:
    BoxReader()
    {
        // Polls instead of waiting for a signal because a message box runs its own modal loop;
        // each tick that finds a box records its title, text and format, then closes it with Ok so
        // the test can go on.
        connect(&itsTimer, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes << box->windowTitle() << box->text();
                formats << box->textFormat();
                box->done(QMessageBox::Ok);
            }
        });
        itsTimer.start(20);
    }
    // Title and text are appended in turn, so each box adds two entries.
    QStringList boxes;
    QList<Qt::TextFormat> formats;

private:
    QTimer itsTimer;
};

} // namespace

class TestUpdateCheckOnce : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        // The window goes before the simulator, and removing the settings file means the next test
        // starts without a page address.
        itsWindow.reset();
        itsSimulator.reset();
        QFile::remove(userFile());
    }

    void firstActivationOnly()
    {
        PageServer server;
        QVERIFY(server.isListening());
        // The page holds one link naming a v5.0 archive, from which the window is expected to take
        // the version name.
        server.setResponse(PageServer::page("<a href=\"Nimbus_Driver_Linux_v5.0.zip\">"));
        const QString address = server.address(QStringLiteral("/nimbusc"));
        {
            // Scoped so this QSettings is destroyed, and its value written, before the window is
            // created and reads the file.
            QSettings settings(userFile(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("UpdateCheck/PageAddress"), address);
        }

        BoxReader reader;
        QVERIFY(startModule());
        // Two entries means exactly one box, its title and its text.
        QTRY_COMPARE_WITH_TIMEOUT(reader.boxes.size(), 2, 20000);
        const QString expected = "<div align=\"center\">New EVM software version found on<br><a href=\"" + address
                                 + "#tab/tools\">" + address
                                 + "</a><br><br>Please update to<br>Nimbus_Driver_Linux_v5.0.zip</div>";
        QCOMPARE(reader.boxes, (QStringList{"EVM Software Update", expected}));
        QCOMPARE(reader.formats, QList<Qt::TextFormat>{Qt::RichText});
        const QStringList lines = itsWindow->logWindow()->text().split(QLatin1Char('\n'));
        // The log traces the comparison: major 5 on the page against 4 on the module decides that
        // an update is offered.
        const QStringList checkLines{"Checking for EVM software updates.",
                                     "Trying to retrieve " + address,
                                     "Length of downloaded web page: 39",
                                     "EVM software version name on " + address + ": Nimbus_Driver_Linux_v5.0.zip",
                                     "EVM software version string on " + address + ": v5.0",
                                     "EVM software version string on EVM: v4.7",
                                     "EVM software major version on " + address + ": 5",
                                     "EVM software major version on EVM: 4",
                                     "EVM software minor version on " + address + ": 0",
                                     "EVM software minor version on EVM: 7"};
        // Only the start of the block is searched for; the lines after it must then follow one
        // another exactly, while other log lines may come before.
        const int first = int(lines.indexOf(checkLines.first()));
        QVERIFY2(first >= 0, qPrintable(lines.join('\n')));
        QCOMPARE(lines.mid(first, checkLines.size()), checkLines);
        QCOMPARE(server.requests().size(), 1);

        // Unplugged and back: a second activation, no second check.
        QVERIFY(itsSimulator->unplug());
        // The device-type field shows "-" while no module is attached.
        QTRY_COMPARE_WITH_TIMEOUT(deviceTypeText(), QStringLiteral("-"), ActivationTimeoutMs);
        QVERIFY(itsSimulator->plugIn());
        QTRY_COMPARE_WITH_TIMEOUT(deviceTypeText(), QStringLiteral("NimbusC"), ActivationTimeoutMs);
        // Gives a second check time to run after the module is active again, so the unchanged
        // counts below show that none ran.
        QTest::qWait(500);
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(reader.boxes.size(), 2);
        QCOMPARE(itsWindow->logWindow()->text().count(QStringLiteral("Checking for EVM software updates.")), 1);
    }

    void switchedOff()
    {
        PageServer server;
        server.setResponse(PageServer::page("Nimbus_Driver_Linux_v5.0.zip"));
        {
            QSettings settings(userFile(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("UpdateCheck/PageAddress"), server.address(QStringLiteral("/x")));
        }
        BoxReader reader;
        ProgramOptions options;
        // Run means startup goes on, with the update check switched off by the flag.
        QCOMPARE(options.parse({"nimbus-evm", "--no-update-check"}), ProgramOptions::Action::Run);
        QVERIFY(startModule(options));
        QVERIFY(!itsWindow->updateCheckSettings().enabled);
        const QString line = QStringLiteral("EVM software update check is switched off.");
        QVERIFY2(QTest::qWaitFor([&] { return itsWindow->logWindow()->text().contains(line); }, 10000),
                 qPrintable(itsWindow->logWindow()->text()));
        // A short wait after the log line, so a request or box that came late would still be
        // caught by the comparisons below.
        QTest::qWait(300);
        QCOMPARE(server.requests(), QList<QByteArray>());
        QCOMPARE(reader.boxes, QStringList());
    }

    void uploadPageIsTheLastTab()
    {
        MainWindow window;
        auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tabWidget"));
        QVERIFY(tabs);
        QCOMPARE(tabs->tabText(tabs->count() - 1), QStringLiteral("File Upload"));
        QCOMPARE(tabs->widget(tabs->count() - 1), window.uploadPage());
        QVERIFY(qobject_cast<KelUploadFileDemoWidget*>(window.uploadPage()));
    }

private:
    // Starts the simulator as device type c before the window exists; returns true only once the
    // device-type field reads NimbusC within the activation timeout.
    bool startModule(const ProgramOptions& options = ProgramOptions())
    {
        itsSimulator = std::make_unique<EvmSimProcess>(QStringLiteral(NIMBUS_EVM_SIM_PATH));
        if (!itsSimulator->start({QStringLiteral("--device-type"), QStringLiteral("c")}))
            return false;
        itsWindow = std::make_unique<MainWindow>(nullptr, options);
        itsWindow->show();
        return QTest::qWaitFor([&] { return deviceTypeText() == QLatin1String("NimbusC"); }, ActivationTimeoutMs);
    }
    QString deviceTypeText() const
    {
        // Looks the field up by object name on each call, so it always reads the current window.
        return itsWindow->findChild<KelStatusField*>(QStringLiteral("sfDeviceType"))->text();
    }

    std::unique_ptr<EvmSimProcess> itsSimulator;
    std::unique_ptr<MainWindow> itsWindow;
};

int main(int argc, char* argv[])
{
    // Must run before QApplication is constructed, so every settings path, including userFile(),
    // resolves into the temporary folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome().path()));
    QApplication application(argc, argv);
    TestUpdateCheckOnce test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_updatecheckonce.moc"
