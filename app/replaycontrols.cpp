// SPDX-License-Identifier: GPL-3.0-or-later
#include "replaycontrols.h"

#include "replayplayer.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

ReplayControls::ReplayControls(ReplayPlayer* player, QWidget* parent)
    : QWidget(parent),
      itsPlayer(player),
      itsPlay(new QToolButton(this)),
      itsStep(new QToolButton(this)),
      itsPosition(new QSlider(Qt::Horizontal, this)),
      itsSpeed(new QComboBox(this)),
      itsLabel(new QLabel(this)),
      itsClose(new QToolButton(this))
{
    setObjectName(QStringLiteral("replayControls"));
    itsPlay->setObjectName(QStringLiteral("pbReplayPlay"));
    itsStep->setObjectName(QStringLiteral("pbReplayStep"));
    itsPosition->setObjectName(QStringLiteral("slReplayPosition"));
    itsSpeed->setObjectName(QStringLiteral("cbReplaySpeed"));
    itsLabel->setObjectName(QStringLiteral("lbReplayPosition"));
    itsClose->setObjectName(QStringLiteral("pbReplayClose"));

    itsStep->setText(tr("Step"));
    itsStep->setToolTip(tr("Shows the next frame"));
    itsClose->setText(tr("Close Replay"));
    itsClose->setToolTip(tr("Ends the replay; measuring goes on"));
    itsPosition->setToolTip(tr("The frame shown; drag to go to another one"));
    itsSpeed->setToolTip(tr("Speed of the replay against the time of the recording"));
    // Items follow speeds() in order, so a combo index is a speed index.
    for (const ReplayPlayer::Speed& speed : ReplayPlayer::speeds())
        itsSpeed->addItem(QString::fromUtf8(speed.text));
    // This is set before the currentIndexChanged connection below, so it does not call
    // setSpeedIndex.
    itsSpeed->setCurrentIndex(itsPlayer->speedIndex());
    // A position label that changes width would make the slider jump.
    itsLabel->setMinimumWidth(
        itsLabel->fontMetrics().horizontalAdvance(QStringLiteral("000000 / 000000  00:00:00.000")));
    // Gives the play button its initial text and tooltip.
    showPlaying(false);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(itsPlay);
    layout->addWidget(itsStep);
    layout->addWidget(itsPosition, 1);
    layout->addWidget(itsLabel);
    layout->addWidget(itsSpeed);
    layout->addWidget(itsClose);

    // A single button toggles, choosing by the player's state at the moment of the click.
    connect(itsPlay, &QToolButton::clicked, this, [this] {
        if (itsPlayer->isPlaying())
            itsPlayer->pause();
        else
            itsPlayer->play();
    });
    connect(itsStep, &QToolButton::clicked, itsPlayer, &ReplayPlayer::step);
    // Only the user's moves seek: the player's own positions are shown with the signals blocked.
    connect(itsPosition, &QSlider::valueChanged, itsPlayer, &ReplayPlayer::seek);
    connect(itsSpeed, QOverload<int>::of(&QComboBox::currentIndexChanged), itsPlayer, &ReplayPlayer::setSpeedIndex);
    connect(itsClose, &QToolButton::clicked, this, &ReplayControls::closeRequested);
    connect(itsPlayer, &ReplayPlayer::frameShown, this, &ReplayControls::showPosition);
    connect(itsPlayer, &ReplayPlayer::playingChanged, this, &ReplayControls::showPlaying);
}

// The range is 0 to frameCount - 1, and never negative. The page step is a twentieth of the
// frames, at least 1: 1000 frames step by 50. The blocker keeps setRange and setValue from
// seeking.
void ReplayControls::showLog()
{
    {
        const QSignalBlocker blocker(itsPosition);
        itsPosition->setRange(0, std::max(0, itsPlayer->frameCount() - 1));
        itsPosition->setValue(0);
        itsPosition->setPageStep(std::max(1, itsPlayer->frameCount() / 20));
    }
    // Right after open the position is -1, so the label reads "0 / N" with the first frame's time.
    showPosition(itsPlayer->position());
    showPlaying(itsPlayer->isPlaying());
}

void ReplayControls::showPosition(int index)
{
    // Position -1 leaves the slider where it is.
    if (index >= 0) {
        const QSignalBlocker blocker(itsPosition);
        itsPosition->setValue(index);
    }
    // Frames count from 1 here; the time is the recording's, in local time.
    const qint64 time = itsPlayer->reader().frameTime(std::max(index, 0));
    itsLabel->setText(QStringLiteral("%1 / %2  %3")
                          .arg(index + 1)
                          .arg(itsPlayer->frameCount())
                          .arg(QDateTime::fromMSecsSinceEpoch(time).toString(QStringLiteral("HH:mm:ss.zzz"))));
}

void ReplayControls::showPlaying(bool playing)
{
    // The text and tooltip follow playingChanged, including pauses the player makes by itself.
    itsPlay->setText(playing ? tr("Pause") : tr("Play"));
    itsPlay->setToolTip(playing ? tr("Pauses the replay") : tr("Plays the recording from the frame shown"));
}
