// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MEASUREMENTLOGREADER_H
#define MEASUREMENTLOGREADER_H

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QVector>

#include <memory>

class GetHistogramCommand;
class GetResultsCommand;
class QIODevice;
struct ZoneMode;

// Reads a measurement log written by the program or by the recorder (see
// docs/log-format.md) back into result frames and histograms, the types the
// views take.
//
// Reading scans the whole log once: every line is checked against its
// record's layout and the result frames are indexed, but only the index is
// kept; a frame's lines are read and decoded again when the frame is asked
// for. Lines the format allows are taken as they come: header blocks (also in
// the middle, when logging started again), error lines and the multi-line
// error reports that follow them, empty lines, settings, identification,
// calibration and statistics records. Every other line is reported with its
// line number and skipped; so is a result record that does not fit the frame
// it would belong to, and a last line that the file ends inside. A frame needs
// its "#OBJ" line and one "#TMP" and one "#LIGHT" line per sub-frame; its
// "#RES" line is optional (the raw payload is then empty). Histogram lines
// belong to the frame before them, the last of each kind and channel.
class MeasurementLogReader
{
public:
    struct Issue
    {
        qint64 line; // counting from 1
        QString reason;
    };

    // Bad lines kept with their reasons; more are only counted.
    static constexpr int MaxIssuesKept = 1000;
    // Longer than any line the program writes (the header of "#OBJ" is the longest).
    static constexpr int MaxLineLength = 65536;

    MeasurementLogReader();
    ~MeasurementLogReader();
    MeasurementLogReader(const MeasurementLogReader&) = delete;
    MeasurementLogReader& operator=(const MeasurementLogReader&) = delete;

    // Opens and reads the file; false with errorString() when it cannot be
    // read, is not a measurement log or holds no result frame. The file stays
    // open for the frames until close() or the next open.
    bool open(const QString& fileName);
    // The same for an open device that supports seeking; not owned, it must
    // stay open while frames are read.
    bool read(QIODevice* device);
    void close();

    QString errorString() const { return itsError; }
    // The first MaxIssuesKept bad lines, in file order.
    const QVector<Issue>& issues() const { return itsIssues; }
    qint64 badLineCount() const { return itsBadLines; }
    qint64 lineCount() const { return itsLines; }

    int frameCount() const { return itsFrames.size(); }
    // Timestamp of the frame's "#OBJ" record, ms since the epoch; 0 for a bad index.
    qint64 frameTime(int index) const;
    // Line number of the frame's "#OBJ" record; 0 for a bad index.
    qint64 frameLine(int index) const;
    // Line numbers of every record a frame is read from (histograms included).
    QVector<qint64> frameLines(int index) const;
    // unknown() for a bad index.
    const ZoneMode& frameZoneMode(int index) const;
    int histogramCount(int index) const;

    // Fills `results` with frame `index`: zone mode, objects, sub-frames and
    // raw payload, new and valid. False, leaving `results` alone, for a bad
    // index or when the lines can no longer be read as they were (the file
    // changed since it was read).
    bool readFrame(int index, GetResultsCommand* results) const;
    // Sets `command` up for histogram `histogram` of frame `index` and gives
    // it the logged bins, as if the module had sent them. False for a bad
    // index or a changed file.
    bool readHistogram(int index, int histogram, GetHistogramCommand* command) const;

private:
    struct LineRef
    {
        qint64 offset = 0;
        qint64 line = 0;
        int length = 0; // without the line end
    };
    struct Frame
    {
        LineRef objects;
        LineRef temperatures[4];
        LineRef lights[4];
        LineRef raw;
        bool hasRaw = false;
        quint8 subFrames = 0;
        quint8 lightCount = 0;
        quint8 columns = 0;
        qint64 time = 0;
        int firstHistogram = 0;
        int histogramCount = 0;
    };
    struct HistogramRef
    {
        LineRef line;
        quint8 kind;
        quint8 channel;
    };
    class Scan;

    bool scan();
    void addIssue(qint64 line, const QString& reason);
    bool lineBytes(const LineRef& ref, QByteArray* bytes) const;

    std::unique_ptr<QIODevice> itsFile;
    QIODevice* itsDevice;
    QString itsError;
    QVector<Issue> itsIssues;
    qint64 itsBadLines;
    qint64 itsLines;
    QVector<Frame> itsFrames;
    QVector<HistogramRef> itsHistograms;
    QSet<QByteArray> itsHeaders;
};

#endif // MEASUREMENTLOGREADER_H
