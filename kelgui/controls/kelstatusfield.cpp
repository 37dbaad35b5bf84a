// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelstatusfield.h"

#include "Communication/nodestate.h"
#include "Communication/nodestatemanager.h"

using KelCore::Communication::NodeState;
using KelCore::Communication::NodeStateContext;
using KelCore::Communication::NodeStateManager;

// The five node states use Grey for Unknown, Green for Opening and Open, and Red for Closing and
// Closed.
const QString KelStatusField::Grey = QStringLiteral("#acb2b7");
const QString KelStatusField::Green = QStringLiteral("#009f69");
const QString KelStatusField::Red = QStringLiteral("#df5353");
const QString KelStatusField::Blue = QStringLiteral("#0075b0");
const QString KelStatusField::DarkGrey = QStringLiteral("#46555f");
const QString KelStatusField::TextColour = QStringLiteral("#ffffff");

KelStatusField::KelStatusField(QWidget* parent)
    : QLabel(parent),
      itsShowText(true),
      itsCurrentState(-1)
{
    // Registering NodeStateContext lets it travel through queued signal connections. The static
    // does this once per program.
    static const int registered = qRegisterMetaType<NodeStateContext>();
    Q_UNUSED(registered);
    // One default entry, so that setState(0) has something to apply. Until then currentState is
    // -1.
    itsStates.append(makeState(Grey, QStringLiteral("unknown")));
    setState(0);
    setAlignment(Qt::AlignCenter);
}

KelStatusField::~KelStatusField()
{
    releaseStateManager();
}

QString KelStatusField::styleSheetFor(const QString& background)
{
    return QStringLiteral("background-color: %1; color: %2;").arg(background, TextColour);
}

KelStatusField::State KelStatusField::makeState(const QString& background, const QString& text)
{
    return State(styleSheetFor(background), text);
}

void KelStatusField::setState(int index)
{
    // Example: with the five manager states, index 5 or -1 changes neither the look nor
    // currentState.
    if (index < 0 || index >= itsStates.size())
        return;
    const State& state = itsStates.at(index);
    // With text off, the label keeps whatever text it had; only the colour changes.
    if (itsShowText)
        setText(state.second);
    setStyleSheet(state.first);
    itsCurrentState = index;
}

int KelStatusField::currentState() const
{
    return itsCurrentState;
}

QList<KelStatusField::State>& KelStatusField::states()
{
    return itsStates;
}

const QList<KelStatusField::State>& KelStatusField::states() const
{
    return itsStates;
}

bool KelStatusField::showText() const
{
    return itsShowText;
}

void KelStatusField::setShowText(bool show)
{
    itsShowText = show;
}

bool KelStatusField::setStateManager(NodeStateManager* manager)
{
    // Releasing first disconnects an earlier manager. A null manager therefore only releases,
    // keeping the current list, and returns false.
    releaseStateManager();
    itsStateManager = manager;
    if (!manager)
        return false;

    itsShowText = false;
    // List order gives indices 0 to 4. onStateChanged uses the manager's state number as the
    // index, so this order must follow the manager's numbering.
    itsStates.clear();
    itsStates.append(makeState(Grey, NodeState::stateToString(NodeState::Unknown)));
    itsStates.append(makeState(Green, NodeState::stateToString(NodeState::Opening)));
    itsStates.append(makeState(Green, NodeState::stateToString(NodeState::Open)));
    itsStates.append(makeState(Red, NodeState::stateToString(NodeState::Closing)));
    itsStates.append(makeState(Red, NodeState::stateToString(NodeState::Closed)));
    // The current node state is not applied here; the field stays as it was until the next signal.
    connect(manager, &NodeStateManager::stateChanged, this, &KelStatusField::onStateChanged);
    return true;
}

bool KelStatusField::releaseStateManager()
{
    // QPointer also reads null once the manager is destroyed; this then returns false without
    // disconnecting.
    if (!itsStateManager)
        return false;
    disconnect(itsStateManager.data(), &NodeStateManager::stateChanged, this, &KelStatusField::onStateChanged);
    itsStateManager.clear();
    return true;
}

NodeStateManager* KelStatusField::stateManager() const
{
    return itsStateManager.data();
}

void KelStatusField::onStateChanged(NodeStateContext context, int previousState, int currentState)
{
    Q_UNUSED(context);
    Q_UNUSED(previousState);
    // A state number outside the list is ignored by setState.
    setState(currentState);
}
