// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "Tools/versioninfo.h"
#include "controls/aboutdialog.h"

using KelCore::Tools::VersionInfo;
using KelGui::Controls::AboutDialog;

namespace {

// The version of the Qt library at run time, so the expected texts follow whatever Qt the test
// runs against.
const QString QtVersion = QString::fromLatin1(qVersion());
// Appended to the rich build text in the message box. Its leading spaces and breaks must match
// exactly.
const QString ClipboardNote =
    QStringLiteral("  <br><br><small>This information has been copied to your clipboard</small>");

template <typename T>
T* child(AboutDialog& dialog, const char* name)
{
    // On a miss it prints the object name before returning null, so the output shows which child
    // could not be found.
    T* found = dialog.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qWarning("no %s", name);
    return found;
}

// Holds what the message box showed. It is filled in before the box is closed, since the box's
// widgets may not outlive the click.
struct SeenBox
{
    bool shown = false;
    QString title;
    QString text;
    QWidget* parent = nullptr;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
};

// Closes the next modal message box and notes what it showed.
void closeNextBox(SeenBox* seen)
{
    // The dialog's message box is modal and blocks the click that opens it, so this timer must be
    // armed before the click. If no message box is the active modal widget yet, the lambda arms a
    // new timer and tries again 20 ms later. The caller's SeenBox must outlive the box.
    QTimer::singleShot(20, [seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            closeNextBox(seen);
            return;
        }
        seen->shown = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->parent = box->parentWidget();
        seen->icon = box->icon();
        for (QAbstractButton* button : box->buttons())
            seen->buttons << box->standardButton(button);
        // Clicking the first button ends the modal loop and lets the click in the test return. The
        // buttons were recorded before this.
        box->buttons().first()->click();
    });
}

} // namespace

class TestAboutDialog : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test. Version info and repository hashes are global, and buildInformation
    // changes the hashes, so both are reset to keep one test from affecting the next.
    void init()
    {
        VersionInfo::setGlobal(VersionInfo(QStringLiteral("Test Company"), QStringLiteral("Copyright (C) 2026 Test"),
                                           QStringLiteral("NIMBUS EVM GUI"), QStringLiteral("NIMBUS EVM GUI"),
                                           QStringLiteral("4.7.3.0")));
        AboutDialog::setRepositoryHashes(QString(), QString());
    }

    void showsProductAndVersions()
    {
        AboutDialog dialog(nullptr);
        // The object name is the class's qualified name with each "::" replaced by "__".
        QCOMPARE(dialog.objectName(), QStringLiteral("KelGui__Controls__AboutDialog"));
        QCOMPARE(QByteArray(dialog.metaObject()->className()), QByteArray("KelGui::Controls::AboutDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("About"));
        QVERIFY(!dialog.windowIcon().isNull());
        QCOMPARE(child<QLabel>(dialog, "lbApplicationName")->text(), QStringLiteral("NIMBUS EVM GUI"));
        QCOMPARE(child<QLabel>(dialog, "lbApplicationVersion")->text(), QStringLiteral("Product Version: 4.7.3.0"));
        QCOMPARE(child<QLabel>(dialog, "lbCopyright")->text(), QStringLiteral("Copyright (C) 2026 Test"));
        // The plugin version label is empty in this setup.
        QCOMPARE(child<QLabel>(dialog, "pluginVersionLabel")->text(), QString());
        const QString licence = child<QLabel>(dialog, "lbLicence")->text();
        QVERIFY2(licence.contains(QStringLiteral("GNU General Public License, version 3 or later")),
                 qPrintable(licence));

        const QString qt = child<QLabel>(dialog, "lbQt")->text();
        QVERIFY2(qt.contains(QStringLiteral("developed with and uses Qt version ") + QtVersion + QStringLiteral(".")),
                 qPrintable(qt));
        // The Qt version is filled into the placeholder, so the raw placeholder must not appear.
        QVERIFY(!qt.contains(QStringLiteral("__QT_VERSION__")));
        QVERIFY(qt.contains(QStringLiteral("https://download.qt.io/archive/qt/")));
        QVERIFY(qt.contains(QStringLiteral("GNU Lesser General Public License version 3")));
    }

    void creditsTheLibrariesWithTheirLicences_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("licence");
        QTest::newRow("QCustomPlot") << QStringLiteral("QCustomPlot")
                                     << QStringLiteral("GNU General Public License version 3 or later");
        QTest::newRow("Qt Data Visualization")
            << QStringLiteral("Qt Data Visualization") << QStringLiteral("GNU General Public License version 3");
        QTest::newRow("hidapi") << QStringLiteral("hidapi") << QStringLiteral("3-clause BSD licence");
    }

    void creditsTheLibrariesWithTheirLicences()
    {
        QFETCH(QString, library);
        QFETCH(QString, licence);
        AboutDialog dialog(nullptr);
        const QString text = child<QLabel>(dialog, "lbLibraries")->text();
        // Each library in its own list entry, together with its licence.
        const QStringList entries = text.split(QStringLiteral("<li>"));
        bool found = false;
        for (const QString& entry : entries) {
            if (entry.contains(QStringLiteral("<b>") + library + QStringLiteral("</b>"))) {
                found = true;
                QVERIFY2(entry.contains(licence), qPrintable(entry));
            }
        }
        // If the library's bold name appears nowhere, the full label text is printed with the
        // failure.
        QVERIFY2(found, qPrintable(text));
    }

    void formControls()
    {
        AboutDialog dialog(nullptr);
        auto* info = child<QToolButton>(dialog, "pbShowDetailInfo");
        QCOMPARE(info->toolTip(), QStringLiteral("Detailed Version Information"));
        QCOMPARE(info->text(), QStringLiteral("..."));
        QVERIFY(!info->icon().isNull());
        QCOMPARE(info->contextMenuPolicy(), Qt::NoContextMenu);
        auto* dummy = child<QWidget>(dialog, "dummyWidget");
        // Equal minimum and maximum sizes keep this widget at exactly 23x22.
        QCOMPARE(dummy->minimumSize(), QSize(23, 22));
        QCOMPARE(dummy->maximumSize(), QSize(23, 22));

        auto* logo = child<QLabel>(dialog, "lbKelLogo");
        QVERIFY(!logo->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(logo->minimumWidth() >= 200 && logo->minimumHeight() >= 55);

        auto* buttons = child<QDialogButtonBox>(dialog, "buttonBox");
        QCOMPARE(buttons->standardButtons(), QDialogButtonBox::StandardButtons(QDialogButtonBox::Close));
        QVERIFY(buttons->centerButtons());

        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        buttons->button(QDialogButtonBox::Close)->click();
        QVERIFY(!dialog.isVisible());
        // The Close button rejects the dialog, so the result is Rejected.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void buildInformation_data()
    {
        QTest::addColumn<QString>("projectHash");
        QTest::addColumn<QString>("frameworkHash");
        QTest::addColumn<QString>("richText");
        QTest::addColumn<QString>("plainText");
        // The rich text uses <b> and <br>, and the plain text uses newlines. With both hashes set,
        // the framework section comes before the project section, and the Qt section always comes
        // last.
        QTest::newRow("no hashes") << QString() << QString() << QStringLiteral("<b>Qt version:</b> <br>Qt ") + QtVersion
                                   << QStringLiteral("Qt version: \nQt ") + QtVersion;
        QTest::newRow("project only")
            << QStringLiteral("1f3c9a") << QString()
            << QStringLiteral("<b>Project repository:</b> <br>Hash: 1f3c9a  <br><br><b>Qt version:</b> <br>Qt ")
                   + QtVersion
            << QStringLiteral("Project repository: \nHash: 1f3c9a  \n\nQt version: \nQt ") + QtVersion;
        QTest::newRow("both, framework first")
            << QStringLiteral("1f3c9a") << QStringLiteral("77ab01")
            << QStringLiteral("<b>Framework repository:</b> <br>Hash: 77ab01  <br><br>"
                              "<b>Project repository:</b> <br>Hash: 1f3c9a  <br><br><b>Qt version:</b> <br>Qt ")
                   + QtVersion
            << QStringLiteral("Framework repository: \nHash: 77ab01  \n\nProject repository: \nHash: 1f3c9a  \n\n"
                              "Qt version: \nQt ")
                   + QtVersion;
    }

    void buildInformation()
    {
        QFETCH(QString, projectHash);
        QFETCH(QString, frameworkHash);
        QFETCH(QString, richText);
        QFETCH(QString, plainText);
        AboutDialog::setRepositoryHashes(projectHash, frameworkHash);
        AboutDialog dialog(nullptr);
        // Setting other text first proves that the detail button writes the plain text to the
        // clipboard itself.
        QGuiApplication::clipboard()->setText(QStringLiteral("something else"));

        SeenBox seen;
        // Armed before the click, because the click does not return until the box has been closed.
        closeNextBox(&seen);
        QTest::mouseClick(child<QToolButton>(dialog, "pbShowDetailInfo"), Qt::LeftButton);
        // Waits until the timer callback has found and closed the box.
        QTRY_VERIFY(seen.shown);

        QCOMPARE(seen.title, QStringLiteral("Build Info"));
        QCOMPARE(seen.text, richText + ClipboardNote);
        // The box is parented to the dialog, not shown as a top-level window.
        QCOMPARE(seen.parent, static_cast<QWidget*>(&dialog));
        QCOMPARE(seen.icon, QMessageBox::Information);
        QCOMPARE(seen.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Close});
        QCOMPARE(QGuiApplication::clipboard()->text(), plainText);
    }
};

QTEST_MAIN(TestAboutDialog)
#include "tst_aboutdialog.moc"
