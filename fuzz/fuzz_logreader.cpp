// SPDX-License-Identifier: GPL-3.0-or-later
// A measurement log from anywhere: the reader reads it, every frame and
// histogram it indexed is decoded, and the same bytes are read again.
// Invariants: no frame is made from a line reported bad; every indexed frame
// decodes, in the zone mode the index names, as a new and valid frame; a
// second reading gives the same frames and the same bad lines.

#include "fuzzcheck.h"
#include "gethistogramcommand.h"
#include "getresultscommand.h"
#include "measurementlogreader.h"
#include "zonemode.h"

#include <QBuffer>
#include <QByteArray>
#include <QSet>

namespace {

struct Reading
{
    bool accepted = false;
    QString error;
    QVector<qint64> badLines;
    QVector<QString> reasons;
    qint64 badLineCount = 0;
    QVector<QVector<qint64>> frameLines;
};

Reading readOnce(QBuffer* buffer, MeasurementLogReader* reader)
{
    Reading reading;
    reading.accepted = reader->read(buffer);
    reading.error = reader->errorString();
    for (const MeasurementLogReader::Issue& issue : reader->issues()) {
        reading.badLines << issue.line;
        reading.reasons << issue.reason;
    }
    reading.badLineCount = reader->badLineCount();
    for (int i = 0; i < reader->frameCount(); ++i)
        reading.frameLines << reader->frameLines(i);
    return reading;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);

    MeasurementLogReader reader;
    const Reading first = readOnce(&buffer, &reader);
    KEL_FUZZ_CHECK(first.accepted == first.error.isEmpty(), "a refusal says why, an acceptance says nothing");
    KEL_FUZZ_CHECK(!first.accepted || !first.frameLines.isEmpty(), "an accepted log has frames");

    // Only complete lists of bad lines can be held against the frames.
    if (first.badLineCount <= MeasurementLogReader::MaxIssuesKept) {
        const QSet<qint64> bad(first.badLines.cbegin(), first.badLines.cend());
        for (const QVector<qint64>& lines : first.frameLines) {
            for (qint64 line : lines)
                KEL_FUZZ_CHECK(!bad.contains(line), "a frame is read from a line reported bad");
        }
    }

    static GetResultsCommand results;
    static GetHistogramCommand histogram;
    for (int i = 0; i < reader.frameCount(); ++i) {
        KEL_FUZZ_CHECK(reader.readFrame(i, &results), "an indexed frame decodes");
        const ZoneMode& mode = reader.frameZoneMode(i);
        KEL_FUZZ_CHECK(mode.isKnown() && results.zoneColumns() == mode.columns && results.zoneRows() == mode.rows,
                       "a frame has the zone mode of its index");
        KEL_FUZZ_CHECK(results.isNewResult() && results.isResultValid(), "a replayed frame is shown");
        for (int h = 0; h < reader.histogramCount(i); ++h)
            KEL_FUZZ_CHECK(reader.readHistogram(i, h, &histogram), "an indexed histogram decodes");
    }
    KEL_FUZZ_CHECK(!reader.readFrame(reader.frameCount(), &results), "no frame beyond the last");

    MeasurementLogReader again;
    const Reading second = readOnce(&buffer, &again);
    KEL_FUZZ_CHECK(second.accepted == first.accepted && second.error == first.error && second.badLines == first.badLines
                       && second.reasons == first.reasons && second.badLineCount == first.badLineCount
                       && second.frameLines == first.frameLines,
                   "a second reading gives the same result");
    return 0;
}
