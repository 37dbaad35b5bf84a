// SPDX-License-Identifier: GPL-3.0-or-later
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

#include "logwindow.h"

class TestLogWindow : public QObject
{
    Q_OBJECT

private slots:
    void form()
    {
        LogWindow window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Log"));
        QVERIFY(window.isWindow());
        QVERIFY(window.textView()->isReadOnly());
        // The button is found by its object name, so renaming pbClearErrorLog breaks this lookup
        // and the clearing test below.
        auto* clear = window.findChild<QPushButton*>(QStringLiteral("pbClearErrorLog"));
        QVERIFY(clear);
        QCOMPARE(clear->text(), QStringLiteral("Clear"));
    }

    void collectsLinesAndClears()
    {
        LogWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.appendMessage(QStringLiteral("#ERR;Get results. COM stream not open."));
        window.appendMessage(QStringLiteral("Checking for a newer EVM software."));
        // Messages are joined with a single newline, and there is no trailing newline after the
        // last one.
        QCOMPARE(window.text(), QStringLiteral("#ERR;Get results. COM stream not open.\n"
                                               "Checking for a newer EVM software."));

        // After the click the text is empty, and the next message starts a fresh log with no
        // leading newline.
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("pbClearErrorLog")), Qt::LeftButton);
        QCOMPARE(window.text(), QString());
        window.appendMessage(QStringLiteral("after clearing"));
        QCOMPARE(window.text(), QStringLiteral("after clearing"));
    }

    void keepsTheLastThousandLines()
    {
        LogWindow window;
        for (int i = 1; i <= 1001; ++i)
            window.appendMessage(QStringLiteral("line %1").arg(i));
        const QStringList lines = window.text().split('\n');
        QCOMPARE(lines.size(), 1000);
        QCOMPARE(lines.first(), QStringLiteral("line 2"));
        QCOMPARE(lines.last(), QStringLiteral("line 1001"));
    }

    void closingOnlyHides()
    {
        LogWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.appendMessage(QStringLiteral("kept"));
        // close() only hides the window; showing it again brings back the same text.
        window.close();
        QVERIFY(!window.isVisible());
        window.show();
        QCOMPARE(window.text(), QStringLiteral("kept"));
    }
};

QTEST_MAIN(TestLogWindow)
#include "tst_logwindow.moc"
