// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef REPLAYCONTROLS_H
#define REPLAYCONTROLS_H

#include <QWidget>

class QComboBox;
class QLabel;
class QSlider;
class QToolButton;
class ReplayPlayer;

// The controls of a replay: play/pause, single step, the position slider,
// the speed and where the replay stands, and closing it. They drive the
// player and follow it; they hold no state of their own.
class ReplayControls : public QWidget
{
    Q_OBJECT

public:
    // `player` is not owned and must outlive the controls.
    explicit ReplayControls(ReplayPlayer* player, QWidget* parent = nullptr);

    // After the player opened another log: the slider's range and the position.
    void showLog();

signals:
    void closeRequested();

private:
    void showPosition(int index);
    void showPlaying(bool playing);

    ReplayPlayer* itsPlayer;
    QToolButton* itsPlay;
    QToolButton* itsStep;
    QSlider* itsPosition;
    QComboBox* itsSpeed;
    QLabel* itsLabel;
    QToolButton* itsClose;
};

#endif // REPLAYCONTROLS_H
