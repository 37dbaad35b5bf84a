// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TRACEPANEL_H
#define TRACEPANEL_H

#include <QString>
#include <QWidget>

#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace KelCore {
namespace Tracing {
class Tracer;
class TraceViewerModel;
} // namespace Tracing
} // namespace KelCore

// One stream's telegrams: the tracer's viewer as a table (time, direction,
// command, status, trace pattern), the trace pattern filter (viewer and
// recorder) and the viewer's negative mask, recording to a trace file and,
// where the stream allows it, replaying one.
//
// The buttons ask (file names, a confirmation before a replay); the
// operations below do not, for callers that have asked already.
class TracePanel : public QWidget
{
    Q_OBJECT

public:
    TracePanel(KelCore::Tracing::Tracer* tracer, bool withReplay, QWidget* parent = nullptr);
    ~TracePanel() override;

    // Hexadecimal masks, with or without "0x"; false for anything else.
    static bool parseMask(const QString& text, uint32_t* mask);

    void setFilter(uint32_t mask);
    void setNegativeFilter(uint32_t mask);
    // Truncates the file. False (the reason in the status) when it cannot be written.
    bool startRecording(const QString& fileName);
    void stopRecording();
    bool isRecording() const;
    // Starts sending the file's requests on the stream, one per turn of the
    // event loop; replayFinished when done. False (the reason in the status)
    // when the file is no trace file, holds no telegram, or the stream is gone.
    bool startReplay(const QString& fileName);
    void stopReplay();
    bool isReplaying() const;

    QTableView* table() const { return itsTable; }
    KelCore::Tracing::TraceViewerModel* model() const { return itsModel; }
    QString statusText() const;

signals:
    // `complete`: the file was played to its end; `sent`: the commands sent.
    void replayFinished(bool complete, int sent);

private slots:
    void onFilterEdited();
    void onNegativeFilterEdited();
    void onRecordClicked();
    void onReplayClicked();
    void onRecordingChanged(bool recording);
    void playNext();

private:
    void finishReplay(bool complete);
    void showStatus(const QString& text);

    KelCore::Tracing::Tracer* itsTracer;
    KelCore::Tracing::TraceViewerModel* itsModel;
    QComboBox* itsFilter;
    QLineEdit* itsNegativeFilter;
    QTableView* itsTable;
    QPushButton* itsRecordButton;
    QPushButton* itsReplayButton;
    QLabel* itsStatus;
    QTimer* itsReplayTimer;
    int itsSent;
};

#endif // TRACEPANEL_H
