// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_INTENTS_INTENT_H
#define KELGUI_INTENTS_INTENT_H

#include "intents/iintent.h"

#include <QByteArray>
#include <QIcon>
#include <QObject>
#include <QString>

namespace KelGui {
namespace Intents {

// An intent that registers itself with the IntentManager for its lifetime.
// Whoever creates it owns it (it has no parent).
class Intent : public QObject, public IIntent
{
    Q_OBJECT
    Q_INTERFACES(KelGui::Intents::IIntent)

public:
    Intent(const char* name, QString text, QIcon icon, QString description, int checkable);
    ~Intent() override;

    QString text() const override;
    const char* name() const override;
    QIcon icon() const override;
    QString description() const override;
    int isCheckable() const override;

    bool isEnabled() const override;
    void setEnabled(bool enabled) override;
    bool isChecked() const override;
    void setChecked(bool checked) override;

public slots:
    // Executes the intent. When a QAction triggered it, the executors receive
    // the action's checked state (IntentExecuteParameterCheckable), else null;
    // a disabled action executes nothing.
    // Afterwards every intent is updated, since the command may have changed
    // what is available.
    void execute() override;

signals:
    // The enabled or checked state changed; the actions built from this
    // intent follow it.
    void stateChanged();

private:
    // A copy, so the caller's string need not outlive the intent.
    QByteArray itsName;
    QString itsText;
    QIcon itsIcon;
    QString itsDescription;
    int itsCheckable;
    bool itsEnabled;
    bool itsChecked;
};

} // namespace Intents
} // namespace KelGui

#endif
