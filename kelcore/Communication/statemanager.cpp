// SPDX-License-Identifier: GPL-3.0-or-later
#include "statemanager.h"

#include <QTimer>

namespace KelCore {
namespace Communication {

// The timer is a child of this object and repeats every DefaultTimerInterval milliseconds, but it
// does not run until setActive(true).
StateManager::StateManager(QObject* parent)
    : QObject(parent),
      itsTimer(new QTimer(this))
{
    itsTimer->setSingleShot(false);
    itsTimer->setInterval(DefaultTimerInterval);
    connect(itsTimer, &QTimer::timeout, this, &StateManager::onItsTimerTimeout);
}

StateManager::~StateManager()
{
    itsTimer->stop();
}

bool StateManager::isActive()
{
    return itsTimer->isActive();
}

int StateManager::setActive(bool active)
{
    // Starts only when idle, since starting a running QTimer would restart its interval.
    if (active && !itsTimer->isActive())
        itsTimer->start();
    else if (!active && itsTimer->isActive())
        itsTimer->stop();
    // Returns the stored state; no check is made here.
    return lastState();
}

void StateManager::setTimerInterval(int milliseconds)
{
    itsTimer->setInterval(milliseconds);
}

int StateManager::timerInterval() const
{
    return itsTimer->interval();
}

void StateManager::onItsTimerTimeout()
{
    // The result of checkState is dropped.
    checkState();
}

} // namespace Communication
} // namespace KelCore
