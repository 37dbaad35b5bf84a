// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_CONTROLS_KELSTATUSFIELD_H
#define KELGUI_CONTROLS_KELSTATUSFIELD_H

#include "Communication/nodestatecontext.h"

#include <QLabel>
#include <QList>
#include <QPair>
#include <QPointer>

namespace KelCore {
namespace Communication {
class NodeStateManager;
}
} // namespace KelCore

// A label that shows one of a list of states as background colour and,
// optionally, text. It can follow a node state manager by itself.
class KelStatusField : public QLabel
{
    Q_OBJECT

public:
    // (style sheet, text) of one state.
    using State = QPair<QString, QString>;

    static const QString Grey;
    static const QString Green;
    static const QString Red;
    static const QString Blue;
    static const QString DarkGrey;
    static const QString TextColour;

    explicit KelStatusField(QWidget* parent = nullptr);
    ~KelStatusField() override;

    // "background-color: <background>; color: #ffffff;"
    static QString styleSheetFor(const QString& background);
    static State makeState(const QString& background, const QString& text);

    // Applies entry `index`; an index outside the list changes nothing.
    void setState(int index);
    int currentState() const;

    // The owner appends its own entries here.
    QList<State>& states();
    const QList<State>& states() const;

    bool showText() const;
    void setShowText(bool show);

    // Follows `manager`: the colour shows its node state, the text stays.
    // False for null. The current state is applied at the next change.
    bool setStateManager(KelCore::Communication::NodeStateManager* manager);
    bool releaseStateManager();
    KelCore::Communication::NodeStateManager* stateManager() const;

public slots:
    void onStateChanged(KelCore::Communication::NodeStateContext context, int previousState, int currentState);

private:
    QList<State> itsStates;
    bool itsShowText;
    QPointer<KelCore::Communication::NodeStateManager> itsStateManager;
    int itsCurrentState;
};

#endif
