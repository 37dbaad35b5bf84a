// SPDX-License-Identifier: GPL-3.0-or-later
#include "tracepanel.h"

#include "Communication/comstream.h"
#include "Tracing/traceplayer.h"
#include "Tracing/tracer.h"
#include "Tracing/tracerecorder.h"
#include "Tracing/traceviewer.h"
#include "Tracing/traceviewermodel.h"
#include "sensorcommandset.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

using KelCore::Tracing::TracePlayer;
using KelCore::Tracing::TraceViewerModel;

namespace {

// Each preset's mask becomes the combo item's data, and its text is translated when the item is
// added.
struct FilterPreset
{
    uint32_t mask;
    const char* text;
};

// The trace patterns of the program's commands.
const FilterPreset FilterPresets[] = {
    {0xFFFFFFFF, "all telegrams"},
    {SensorCommandSet::TraceMask, "sensor commands"},
    {0x08000000, "I2C: registers and configuration"},
    {0x02000000, "EVM control"},
    {0x40000000, "firmware checks"},
    {0x80000000, "stream flushes"},
};

// Always 8 upper-case hex digits, zero-padded: 0xFFFF gives "0000FFFF".
QString maskText(uint32_t mask)
{
    return QStringLiteral("%1").arg(mask, 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// The replay button exists only when withReplay is set; every later use checks it for null.
TracePanel::TracePanel(KelCore::Tracing::Tracer* tracer, bool withReplay, QWidget* parent)
    : QWidget(parent),
      itsTracer(tracer),
      itsModel(new TraceViewerModel(tracer->viewer(), this)),
      itsFilter(new QComboBox(this)),
      itsNegativeFilter(new QLineEdit(this)),
      itsTable(new QTableView(this)),
      itsRecordButton(new QPushButton(this)),
      itsReplayButton(nullptr),
      itsStatus(new QLabel(this)),
      itsReplayTimer(new QTimer(this)),
      itsSent(0)
{
    itsFilter->setObjectName(QStringLiteral("cbTraceFilter"));
    itsFilter->setEditable(true);
    itsFilter->setInsertPolicy(QComboBox::NoInsert);
    for (const FilterPreset& preset : FilterPresets)
        itsFilter->addItem(maskText(preset.mask) + QStringLiteral("  ") + tr(preset.text), preset.mask);
    itsFilter->setToolTip(tr("Telegrams whose trace pattern shares a bit with this mask are shown and recorded"));
    // activated fires only on a user's choice, so setCurrentIndex below changes only the text
    // shown. Typed text is applied on editingFinished.
    connect(itsFilter, QOverload<int>::of(&QComboBox::activated), this, &TracePanel::onFilterEdited);
    connect(itsFilter->lineEdit(), &QLineEdit::editingFinished, this, &TracePanel::onFilterEdited);
    itsNegativeFilter->setObjectName(QStringLiteral("leNegativeFilter"));
    itsNegativeFilter->setText(maskText(tracer->viewer()->negativeFilter()));
    itsNegativeFilter->setToolTip(tr("Telegrams whose trace pattern shares a bit with this mask are not shown"));
    connect(itsNegativeFilter, &QLineEdit::editingFinished, this, &TracePanel::onNegativeFilterEdited);
    itsFilter->setCurrentIndex(0);

    auto* clearButton = new QPushButton(tr("Clear"), this);
    clearButton->setObjectName(QStringLiteral("pbClearTrace"));
    connect(clearButton, &QPushButton::clicked, this, [this] { itsTracer->viewer()->clear(); });
    itsRecordButton->setObjectName(QStringLiteral("pbRecordTrace"));
    connect(itsRecordButton, &QPushButton::clicked, this, &TracePanel::onRecordClicked);
    // The record button's text follows the recorder's enabled state, even when recording was
    // started elsewhere.
    connect(tracer->recorder(), &KelCore::Tracing::TraceRecorder::enabledChanged, this,
            &TracePanel::onRecordingChanged);
    connect(tracer->recorder(), &KelCore::Tracing::TraceRecorder::writeFailed, this, [this](const QString& reason) {
        showStatus(tr("Recording to %1 failed: %2").arg(itsTracer->recorder()->fileName(), reason));
    });
    // Sets the button text for the recorder's current state.
    onRecordingChanged(isRecording());

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(tr("Filter:"), this));
    bar->addWidget(itsFilter, 1);
    bar->addWidget(new QLabel(tr("Hide:"), this));
    bar->addWidget(itsNegativeFilter);
    bar->addWidget(clearButton);
    bar->addWidget(itsRecordButton);
    if (withReplay) {
        itsReplayButton = new QPushButton(tr("Replay\u2026"), this);
        itsReplayButton->setObjectName(QStringLiteral("pbReplayTrace"));
        itsReplayButton->setToolTip(tr("Sends the requests of a trace file to the sensor again"));
        connect(itsReplayButton, &QPushButton::clicked, this, &TracePanel::onReplayClicked);
        bar->addWidget(itsReplayButton);
    }

    itsTable->setObjectName(QStringLiteral("tvTelegrams"));
    itsTable->setModel(itsModel);
    itsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    itsTable->verticalHeader()->hide();
    itsTable->horizontalHeader()->setStretchLastSection(true);
    itsTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Follow new telegrams while the user looks at the newest ones.
    connect(itsModel, &QAbstractItemModel::rowsInserted, this, [this] {
        if (!itsTable->isVisible())
            return;
        const QModelIndex last = itsModel->index(itsModel->rowCount() - 1, 0);
        if (itsModel->rowCount() < 2 || itsTable->visualRect(itsModel->index(itsModel->rowCount() - 2, 0)).isValid())
            itsTable->scrollTo(last);
    });

    itsStatus->setObjectName(QStringLiteral("lbTraceStatus"));
    itsStatus->setWordWrap(true);
    // Interval 0 plays one telegram per pass of the event loop, so the window stays responsive
    // between sends.
    itsReplayTimer->setInterval(0);
    connect(itsReplayTimer, &QTimer::timeout, this, &TracePanel::playNext);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(itsTable, 1);
    layout->addWidget(itsStatus);
}

TracePanel::~TracePanel()
{
    // Closes the player's file if a replay is still running.
    stopReplay();
}

// Takes the first space-separated token, drops an optional "0x", and accepts 1 to 8 hex digits,
// which always fit 32 bits. "0x1F" gives 0x1F, and "0000FFFF  sensor commands" gives 0xFFFF. Empty
// text or nine digits fail, and *mask is then left unchanged.
bool TracePanel::parseMask(const QString& text, uint32_t* mask)
{
    // A preset reads "0000FFFF  sensor commands": the number comes first.
    QString number = text.trimmed().section(QLatin1Char(' '), 0, 0);
    if (number.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        number = number.mid(2);
    if (number.isEmpty() || number.size() > 8)
        return false;
    bool ok = false;
    const uint value = number.toUInt(&ok, 16);
    if (!ok)
        return false;
    *mask = value;
    return true;
}

void TracePanel::setFilter(uint32_t mask)
{
    // The viewer and the recorder get the same filter, so the telegrams recorded are the ones
    // shown.
    itsTracer->viewer()->setFilter(mask);
    itsTracer->recorder()->setFilter(mask);
    // A mask that matches a preset selects that preset; any other shows as bare hex. Neither call
    // emits activated, so onFilterEdited is not re-entered.
    const int preset = itsFilter->findData(mask);
    if (preset >= 0)
        itsFilter->setCurrentIndex(preset);
    else
        itsFilter->setEditText(maskText(mask));
}

void TracePanel::setNegativeFilter(uint32_t mask)
{
    itsTracer->viewer()->setNegativeFilter(mask);
    itsNegativeFilter->setText(maskText(mask));
}

void TracePanel::onFilterEdited()
{
    uint32_t mask = 0;
    // Rejected text is replaced by the viewer's current filter, so the box never shows a mask that
    // is not in force.
    if (!parseMask(itsFilter->currentText(), &mask)) {
        showStatus(tr("The filter is a hexadecimal mask of up to 8 digits."));
        itsFilter->setEditText(maskText(itsTracer->viewer()->filter()));
        return;
    }
    setFilter(mask);
}

void TracePanel::onNegativeFilterEdited()
{
    uint32_t mask = 0;
    // Rejected text is restored from the viewer's hide mask in the same way.
    if (!parseMask(itsNegativeFilter->text(), &mask)) {
        showStatus(tr("The hide mask is a hexadecimal mask of up to 8 digits."));
        itsNegativeFilter->setText(maskText(itsTracer->viewer()->negativeFilter()));
        return;
    }
    setNegativeFilter(mask);
}

bool TracePanel::startRecording(const QString& fileName)
{
    KelCore::Tracing::TraceRecorder* recorder = itsTracer->recorder();
    // Any open recording is closed first, so a failed open leaves nothing recording.
    if (recorder->isOpen())
        recorder->close();
    if (!recorder->open(fileName)) {
        showStatus(tr("Could not record to %1: %2").arg(fileName, recorder->errorString()));
        return false;
    }
    showStatus(tr("Recording to %1.").arg(fileName));
    return true;
}

void TracePanel::stopRecording()
{
    KelCore::Tracing::TraceRecorder* recorder = itsTracer->recorder();
    if (!recorder->isOpen())
        return;
    // The name is read before closing, for the message.
    const QString fileName = recorder->fileName();
    if (recorder->close())
        showStatus(tr("Recorded to %1.").arg(fileName));
    else
        showStatus(tr("The recording %1 may be incomplete: %2").arg(fileName, recorder->errorString()));
}

bool TracePanel::isRecording() const
{
    return itsTracer->recorder()->isEnabled();
}

void TracePanel::onRecordingChanged(bool recording)
{
    itsRecordButton->setText(recording ? tr("Stop Recording") : tr("Record\u2026"));
}

void TracePanel::onRecordClicked()
{
    // The click toggles on whether the recorder is open, while the button text follows whether it
    // is enabled.
    if (itsTracer->recorder()->isOpen()) {
        stopRecording();
        return;
    }
    // The dialog asks before an existing file is overwritten.
    const QString fileName =
        QFileDialog::getSaveFileName(this, tr("Record Trace"), QString(), tr("Trace files (*.xml);;All files (*)"));
    // An empty name means the dialog was cancelled.
    if (!fileName.isEmpty())
        startRecording(fileName);
}

bool TracePanel::startReplay(const QString& fileName)
{
    TracePlayer* player = itsTracer->player();
    // The checks run in order, and every failure after the open closes the player again. Nothing
    // is sent until the timer starts at the end.
    if (isReplaying()) {
        showStatus(tr("A replay is running already."));
        return false;
    }
    // The stack binds the player to its stream; without one playing is impossible.
    if (!player->comExecutor()) {
        showStatus(tr("There is no stream to replay on."));
        return false;
    }
    if (player->isOpen())
        player->close();
    if (!player->open(fileName)) {
        showStatus(tr("%1 is no trace file.").arg(fileName));
        return false;
    }
    if (player->seekFirstTelegram() != TracePlayer::TelegramSeekStatusFound) {
        player->close();
        showStatus(tr("%1 holds no telegram.").arg(fileName));
        return false;
    }
    // Only a ComStream can be asked whether it is open; any other executor is played on as it is.
    auto* stream = dynamic_cast<KelCore::Communication::ComStream*>(player->comExecutor());
    if (stream && !stream->isOpen()) {
        player->close();
        showStatus(tr("The module is not connected: nothing was sent."));
        return false;
    }
    // The count is reset only once every check has passed.
    itsSent = 0;
    if (itsReplayButton)
        itsReplayButton->setText(tr("Stop Replay"));
    showStatus(tr("Replaying %1\u2026").arg(fileName));
    itsReplayTimer->start();
    return true;
}

void TracePanel::playNext()
{
    TracePlayer* player = itsTracer->player();
    // The stack detaches the player when it goes; the file may have been closed.
    if (!player->isOpen() || !player->comExecutor()) {
        finishReplay(false);
        return;
    }
    // skipped starts true, so only a telegram the player reports as not skipped is counted.
    bool skipped = true;
    if (!player->playNext(&skipped)) {
        // A failed step ends the replay. It counts as complete only when the player stands at the
        // end of the log data.
        finishReplay(player->isEndOfLogData());
        return;
    }
    if (!skipped)
        ++itsSent;
}

void TracePanel::stopReplay()
{
    if (isReplaying())
        finishReplay(false);
}

bool TracePanel::isReplaying() const
{
    // The timer runs exactly while a replay is in progress, so its state is the replay state.
    return itsReplayTimer->isActive();
}

void TracePanel::finishReplay(bool complete)
{
    // Stopping the timer first keeps any tick from playing on a closed player. The file name is
    // taken before closing, for the message.
    itsReplayTimer->stop();
    TracePlayer* player = itsTracer->player();
    const QString fileName = player->fileName();
    if (player->isOpen())
        player->close();
    if (itsReplayButton)
        itsReplayButton->setText(tr("Replay\u2026"));
    // %n picks the plural form from the count sent; with complete false the same count is reported
    // as where the replay stopped.
    showStatus(complete ? tr("Replayed %1: %n command(s) sent.", nullptr, itsSent).arg(fileName)
                        : tr("Replay of %1 stopped after %n command(s).", nullptr, itsSent).arg(fileName));
    emit replayFinished(complete, itsSent);
}

void TracePanel::onReplayClicked()
{
    if (isReplaying()) {
        stopReplay();
        return;
    }
    const QString fileName =
        QFileDialog::getOpenFileName(this, tr("Replay Trace"), QString(), tr("Trace files (*.xml);;All files (*)"));
    if (fileName.isEmpty())
        return;
    // Cancel is the default button, so pressing Enter sends nothing to the sensor.
    const auto answer = QMessageBox::question(
        this, tr("Replay Trace"),
        tr("Replaying sends every request in %1 to the sensor again, and may change its settings. Continue?")
            .arg(fileName),
        QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer == QMessageBox::Yes)
        startReplay(fileName);
}

QString TracePanel::statusText() const
{
    return itsStatus->text();
}

void TracePanel::showStatus(const QString& text)
{
    itsStatus->setText(text);
}
