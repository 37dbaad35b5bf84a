// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STATEMANAGER_H
#define STATEMANAGER_H

#include <QObject>

class QTimer;

namespace KelCore {
namespace Communication {

// Re-evaluates a state periodically while active.
class StateManager : public QObject
{
    Q_OBJECT

public:
    static const int DefaultTimerInterval = 500;

    explicit StateManager(QObject* parent = nullptr);
    ~StateManager() override;

    // Whether the periodic check runs.
    virtual bool isActive();
    // Starts or stops the periodic check; returns the last state.
    virtual int setActive(bool active);
    // Milliseconds between two checks.
    virtual void setTimerInterval(int milliseconds);
    int timerInterval() const;

    virtual int checkState() = 0;
    virtual int lastState() = 0;

private slots:
    void onItsTimerTimeout();

private:
    QTimer* itsTimer;
};

} // namespace Communication
} // namespace KelCore

#endif // STATEMANAGER_H
