// SPDX-License-Identifier: GPL-3.0-or-later
#include "measurementlogreader.h"

#include "gethistogramcommand.h"
#include "getresultscommand.h"
#include "logformat.h"
#include "zonemode.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <limits>

namespace {

// The most raw bytes one "#RES" or "#CAL" line may hold: the command's largest payload less the
// one leading byte the log does not keep.
constexpr int RawBytesMax = int(GetResultsCommand::MaxPayload) - 1;
// The sub-frame count of a multi-sub-frame result; closeFrame accepts only 1 or this many
// sub-frames.
constexpr int SubFramesMax = GetResultsCommand::SubFrameSlots;
// Bytes asked of the device per read in scan; the buffer grows by this much on top of any
// unfinished line carried over.
constexpr qint64 ChunkSize = 1 << 20;
// Prefix of the line that opens a multi-line error report; line() compares it without the
// terminating NUL.
const char ErrorReportOpening[] = "******************Error Information";

// The fields of one line after its tag, one at a time.
class Fields
{
public:
    // The range excludes the tag and is not copied, so the line's bytes must outlive the object;
    // an empty range still yields one empty field.
    Fields(const char* begin, const char* end)
        : itsPosition(begin),
          itsEnd(end),
          itsDone(false),
          itsCount(0)
    {
    }

    // Hands out the text up to the next ';' or the end, then moves past the separator. For "12;;3"
    // the calls give "12", "" and "3", and a fourth call returns false.
    bool next(const char** begin, int* length)
    {
        if (itsDone)
            return false;
        const auto* separator = static_cast<const char*>(std::memchr(itsPosition, ';', size_t(itsEnd - itsPosition)));
        const char* fieldEnd = separator ? separator : itsEnd;
        *begin = itsPosition;
        *length = int(fieldEnd - itsPosition);
        // Only the last field has no separator after it, so finding none ends the sequence.
        itsDone = separator == nullptr;
        itsPosition = separator ? separator + 1 : itsEnd;
        ++itsCount;
        return true;
    }
    // Becomes true only once the last field has been returned, not when the range is merely empty.
    bool atEnd() const { return itsDone; }
    // Fields read so far, the tag counting as the first.
    int number() const { return itsCount + 1; }

    // An unsigned decimal as the log writes it: digits only, no padding.
    bool unsignedValue(quint64 maximum, quint64* value)
    {
        const char* p;
        int n;
        // Rejects an empty field, more digits than the 20 of the largest quint64, and any leading
        // zero except in "0" itself.
        if (!next(&p, &n) || n == 0 || n > 20 || (n > 1 && p[0] == '0'))
            return false;
        quint64 v = 0;
        for (int i = 0; i < n; ++i) {
            // Characters below '0' wrap around to large unsigned values, so the single "digit > 9"
            // test rejects every non-digit. The second test stops v * 10 + digit from passing the
            // quint64 maximum.
            const unsigned digit = unsigned(p[i]) - '0';
            if (digit > 9 || v > (std::numeric_limits<quint64>::max() - digit) / 10)
                return false;
            v = v * 10 + digit;
        }
        if (v > maximum)
            return false;
        *value = v;
        return true;
    }
    // Allows one leading '-' and reads the rest through a nested Fields over this field's text,
    // which holds no ';', so the nested reader always ends after one field. For "-5" the magnitude
    // is 5 and the value -5.
    bool signedValue(qint64 minimum, qint64 maximum, qint64* value)
    {
        const char* p;
        int n;
        if (!next(&p, &n) || n == 0)
            return false;
        const bool negative = p[0] == '-';
        Fields digits(p + (negative ? 1 : 0), p + n);
        quint64 magnitude = 0;
        if (!digits.unsignedValue(quint64(std::numeric_limits<qint64>::max()), &magnitude) || !digits.atEnd())
            return false;
        // "-0" is refused, so every value has one spelling only.
        if (negative && magnitude == 0)
            return false;
        const qint64 v = negative ? -qint64(magnitude) : qint64(magnitude);
        if (v < minimum || v > maximum)
            return false;
        *value = v;
        return true;
    }
    // Takes exactly two hex digits, all in the requested case: "3f" passes only as lower case and
    // "3F" only as upper case, and mixed case fails both.
    bool hexByte(bool upperCase, quint8* value)
    {
        const char* p;
        int n;
        if (!next(&p, &n) || n != 2)
            return false;
        const int high = hexDigit(p[0], upperCase);
        const int low = hexDigit(p[1], upperCase);
        if (high < 0 || low < 0)
            return false;
        *value = quint8(high << 4 | low);
        return true;
    }

private:
    // Returns -1 for anything that is not a digit or one of the six letters in the requested case.
    static int hexDigit(char c, bool upperCase)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        const char a = upperCase ? 'A' : 'a';
        if (c >= a && c <= a + 5)
            return c - a + 10;
        return -1;
    }

    const char* itsPosition;
    const char* itsEnd;
    bool itsDone;
    // Counts calls to next() that returned a field; number() adds one for the tag, so after two
    // fields it gives 3.
    int itsCount;
};

// Builds the message for a field that does not parse; field is 1-based with the tag as field 1.
QString fieldFault(const char* tag, int field, const char* what)
{
    return QStringLiteral("\"%1\" record: field %2 is not %3")
        .arg(QLatin1String(tag))
        .arg(field)
        .arg(QLatin1String(what));
}

QString countFault(const char* tag, int expected, int found)
{
    return QStringLiteral("\"%1\" record: %2 fields where %3 belong").arg(QLatin1String(tag)).arg(found).arg(expected);
}

// Reads the remaining fields to count all of them, the tag included, for a message.
int totalFields(Fields fields)
{
    const char* p;
    int n;
    while (fields.next(&p, &n)) {
    }
    return fields.number();
}

// The largest accepted timestamp, so every parsed time fits a qint64.
constexpr quint64 TimeMax = quint64(std::numeric_limits<qint64>::max());
const char TimeText[] = "a timestamp";

// The values of one "#OBJ" line; only the first slotCount entries of each array are written.
struct ObjectValues
{
    qint64 time = 0;
    int transactionId = 0;
    int rows = 0;
    int columns = 0;
    int slotCount = 0;
    quint16 distance0[GetResultsCommand::SlotCount];
    quint8 confidence0[GetResultsCommand::SlotCount];
    quint16 distance1[GetResultsCommand::SlotCount];
    quint8 confidence1[GetResultsCommand::SlotCount];
};

// The values shared by "#TMP" and "#LIGHT" lines; each parser fills only its own members.
struct SubFrameValues
{
    qint64 time = 0;
    int transactionId = 0;
    int temperature = 0;
    quint32 photonCount = 0;
    quint32 referencePhotonCount = 0;
    quint32 backgroundLight = 0;
};

// The bytes of one "#RES" line; only bytes[0] to bytes[length - 1] are valid.
struct RawValues
{
    qint64 time = 0;
    int transactionId = 0;
    int length = 0;
    quint8 bytes[RawBytesMax];
};

// The timestamp and transaction ID that every result record begins with.
QString parseStamp(Fields& fields, const char* tag, quint64* time, quint64* transactionId)
{
    if (!fields.unsignedValue(TimeMax, time))
        return fieldFault(tag, 2, TimeText);
    if (!fields.unsignedValue(255, transactionId))
        return fieldFault(tag, 3, "a transaction ID from 0 to 255");
    return QString();
}

// Parses a copy of the reader. On a fault, out may already be partly written. The zone rows must
// be those of the zone mode that the column count selects.
QString parseObjects(Fields fields, ObjectValues* out)
{
    const char* tag = "#OBJ";
    quint64 time, transactionId, rows, columns;
    if (const QString fault = parseStamp(fields, tag, &time, &transactionId); !fault.isEmpty())
        return fault;
    if (!fields.unsignedValue(255, &rows))
        return fieldFault(tag, 4, "a zone row count");
    if (!fields.unsignedValue(255, &columns))
        return fieldFault(tag, 5, "a zone column count");
    const ZoneMode& mode = ZoneMode::fromColumns(int(columns));
    if (!mode.isKnown() || mode.rows != rows)
        return QStringLiteral("\"#OBJ\" record: %1 zone rows and %2 zone columns are no zone mode")
            .arg(rows)
            .arg(columns);
    out->time = qint64(time);
    out->transactionId = int(transactionId);
    out->rows = int(rows);
    out->columns = int(columns);
    // The slot count decides the record's length: 5 leading fields (tag, time, ID, rows, columns)
    // and 4 per slot, so 3 slots would need 17 fields.
    out->slotCount = mode.subCaptures ? GetResultsCommand::SlotCount : GetResultsCommand::ResultsPerObject;
    const int expected = 5 + 4 * out->slotCount;
    for (int s = 0; s < out->slotCount; ++s) {
        quint64 d0, c0, d1, c1;
        // Running out before a slot reports how many fields were read so far, the tag included.
        if (fields.atEnd())
            return countFault(tag, expected, fields.number());
        // number() is the index of the last field read, so the slot's first distance is the next
        // one.
        const int first = fields.number() + 1;
        if (!fields.unsignedValue(65535, &d0))
            return fieldFault(tag, first, "a distance from 0 to 65535");
        if (!fields.unsignedValue(255, &c0))
            return fieldFault(tag, first + 1, "a confidence from 0 to 255");
        if (!fields.unsignedValue(65535, &d1))
            return fieldFault(tag, first + 2, "a distance from 0 to 65535");
        if (!fields.unsignedValue(255, &c1))
            return fieldFault(tag, first + 3, "a confidence from 0 to 255");
        out->distance0[s] = quint16(d0);
        out->confidence0[s] = quint8(c0);
        out->distance1[s] = quint16(d1);
        out->confidence1[s] = quint8(c1);
    }
    // Extra fields after the last slot are counted in full for the message.
    if (!fields.atEnd())
        return countFault(tag, expected, totalFields(fields));
    return QString();
}

// Exactly four fields; out is written only once all of them are checked.
QString parseTemperature(Fields fields, SubFrameValues* out)
{
    const char* tag = "#TMP";
    quint64 time, transactionId;
    qint64 temperature;
    if (const QString fault = parseStamp(fields, tag, &time, &transactionId); !fault.isEmpty())
        return fault;
    if (!fields.signedValue(-128, 127, &temperature))
        return fieldFault(tag, 4, "a temperature from -128 to 127");
    if (!fields.atEnd())
        return countFault(tag, 4, totalFields(fields));
    out->time = qint64(time);
    out->transactionId = int(transactionId);
    out->temperature = int(temperature);
    return QString();
}

// Exactly six fields: the stamp, two photon counts and a background level, each up to 32 bits.
QString parseLight(Fields fields, SubFrameValues* out)
{
    const char* tag = "#LIGHT";
    quint64 time, transactionId, photons, reference, background;
    if (const QString fault = parseStamp(fields, tag, &time, &transactionId); !fault.isEmpty())
        return fault;
    if (!fields.unsignedValue(0xFFFFFFFFu, &photons))
        return fieldFault(tag, 4, "a photon count");
    if (!fields.unsignedValue(0xFFFFFFFFu, &reference))
        return fieldFault(tag, 5, "a photon count");
    if (!fields.unsignedValue(0xFFFFFFFFu, &background))
        return fieldFault(tag, 6, "a background light level");
    if (!fields.atEnd())
        return countFault(tag, 6, totalFields(fields));
    out->time = qint64(time);
    out->transactionId = int(transactionId);
    out->photonCount = quint32(photons);
    out->referencePhotonCount = quint32(reference);
    out->backgroundLight = quint32(background);
    return QString();
}

// Parses bytes straight into out->bytes, so on a fault the array holds whatever was read up to
// that point.
QString parseRaw(Fields fields, RawValues* out)
{
    const char* tag = "#RES";
    quint64 time, transactionId;
    if (const QString fault = parseStamp(fields, tag, &time, &transactionId); !fault.isEmpty())
        return fault;
    int length = 0;
    while (!fields.atEnd()) {
        // The cap is checked before each byte, so a line of exactly RawBytesMax bytes still
        // passes.
        if (length == RawBytesMax)
            return QStringLiteral("\"#RES\" record: more than %1 bytes").arg(RawBytesMax);
        if (!fields.hexByte(false, &out->bytes[length]))
            return fieldFault(tag, 4 + length, "a byte in two lower-case hex digits");
        ++length;
    }
    // An answer carries 128 bytes or more after the byte that is not kept.
    if (length < int(GetResultsCommand::MinPayload) - 1)
        return QStringLiteral("\"#RES\" record: %1 bytes, fewer than a result holds").arg(length);
    // The length check above guarantees bytes[0] was written before this comparison reads it.
    if (out->bytes[0] != transactionId)
        return QStringLiteral("\"#RES\" record: transaction ID %1 is not its first byte").arg(transactionId);
    out->time = qint64(time);
    out->transactionId = int(transactionId);
    out->length = length;
    return QString();
}

// Kind, channel and bin count of a histogram tag; false for any other tag.
bool histogramTag(const char* tag, int length, quint8* kind, quint8* channel, int* bins)
{
    // Accepts leading zeros, so "#HLONG07" reads as 7, and rejects an empty digit run.
    auto digits = [](const char* p, int n, int* value) {
        *value = 0;
        for (int i = 0; i < n; ++i) {
            if (p[i] < '0' || p[i] > '9')
                return false;
            *value = *value * 10 + (p[i] - '0');
        }
        return n > 0;
    };
    int number = 0;
    // Each tag is matched by its exact length and prefix, so "#HECAL12" is no histogram tag.
    if (length == 7 && std::memcmp(tag, "#HECAL", 6) == 0 && digits(tag + 6, 1, &number)
        && number < GetHistogramCommand::CalibrationChannels) {
        *kind = GetHistogramCommand::ElectricalCalibration;
        *channel = quint8(number);
        *bins = GetHistogramCommand::CalibrationBins;
        return true;
    }
    if (length == 7 && std::memcmp(tag, "#HOCAL", 6) == 0 && digits(tag + 6, 1, &number)
        && number < GetHistogramCommand::CalibrationChannels) {
        *kind = GetHistogramCommand::Reference;
        *channel = quint8(number);
        *bins = GetHistogramCommand::LongRangeBins;
        return true;
    }
    // The two-digit number counts zone boxes from 1, and the channel counts from 0: "#HLONG07"
    // gives channel 6.
    if (length == 8 && std::memcmp(tag, "#HLONG", 6) == 0 && digits(tag + 6, 2, &number) && number >= 1
        && number <= ZoneMode::MaxZoneBoxes) {
        *kind = GetHistogramCommand::LongRange;
        *channel = quint8(number - 1);
        *bins = GetHistogramCommand::LongRangeBins;
        return true;
    }
    return false;
}

// Needs exactly bins values of at most 32 bits. With out null, as during the scan, it only checks
// the layout.
QString parseHistogram(Fields fields, int bins, quint32* out)
{
    for (int i = 0; i < bins; ++i) {
        quint64 value;
        if (fields.atEnd())
            return QStringLiteral("histogram record: %1 bins where %2 belong").arg(i).arg(bins);
        if (!fields.unsignedValue(0xFFFFFFFFu, &value))
            return QStringLiteral("histogram record: bin %1 is not a photon count").arg(i);
        if (out)
            out[i] = quint32(value);
    }
    if (!fields.atEnd())
        return QStringLiteral("histogram record: %1 bins where %2 belong").arg(totalFields(fields) - 1).arg(bins);
    return QString();
}

// Records the replay does not use, checked for their layout only.
QString parseOther(const QByteArray& tag, Fields fields)
{
    quint64 value;
    qint64 ignored;
    if (tag == "#VER") {
        // 8 fields in all, the tag included, with no check of their content.
        const int count = totalFields(fields);
        return count == 8 ? QString() : countFault("#VER", 8, count);
    }
    // Layout: a time, three signed numbers, two free text fields, then two 0-or-1 flags, 9 fields
    // in all. If fields run out early, the flag check at field 8 fails.
    if (tag == "#ITT") {
        if (!fields.unsignedValue(TimeMax, &value))
            return fieldFault("#ITT", 2, TimeText);
        for (int f = 3; f <= 5; ++f) {
            if (!fields.signedValue(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), &ignored))
                return fieldFault("#ITT", f, "a number");
        }
        const char* p;
        int n;
        fields.next(&p, &n); // range text
        fields.next(&p, &n); // zone mode text
        for (int f = 8; f <= 9; ++f) {
            if (!fields.unsignedValue(1, &value))
                return fieldFault("#ITT", f, "1 or 0");
        }
        return fields.atEnd() ? QString() : countFault("#ITT", 9, totalFields(fields));
    }
    // After the stamp and an operation from 0 to 2, any number of upper-case hex bytes up to
    // RawBytesMax may follow, including none.
    if (tag == "#CAL") {
        if (!fields.unsignedValue(TimeMax, &value))
            return fieldFault("#CAL", 2, TimeText);
        if (!fields.unsignedValue(255, &value))
            return fieldFault("#CAL", 3, "a transaction ID from 0 to 255");
        if (!fields.unsignedValue(2, &value))
            return fieldFault("#CAL", 4, "an operation from 0 to 2");
        for (int i = 0; !fields.atEnd(); ++i) {
            quint8 byte;
            if (i == RawBytesMax || !fields.hexByte(true, &byte))
                return fieldFault("#CAL", 5 + i, "a byte in two upper-case hex digits");
        }
        return QString();
    }
    // 32 unsigned numbers after the tag; the first is a timestamp, and the rest are limited to 32
    // bits.
    if (tag == "#STATISTIC") {
        constexpr int Fields = 33;
        for (int f = 2; f <= Fields; ++f) {
            if (!fields.unsignedValue(f == 2 ? TimeMax : 0xFFFFFFFFu, &value))
                return fieldFault("#STATISTIC", f, "a number");
        }
        return fields.atEnd() ? QString() : countFault("#STATISTIC", Fields, totalFields(fields));
    }
    // Only the first 40 characters of an unknown tag go into the message.
    return QStringLiteral("\"%1\" is no record of a measurement log").arg(QString::fromLatin1(tag.left(40)));
}

QString frameText(qint64 line)
{
    return QStringLiteral("the result frame of line %1").arg(line);
}

} // namespace

// ---------------------------------------------------------------------------
// The one pass over the log.

class MeasurementLogReader::Scan
{
public:
    // The reader receives the frames, histograms and issues found; Scan neither owns it nor
    // outlives the call to scan().
    explicit Scan(MeasurementLogReader* reader)
        : itsReader(reader)
    {
    }

    void line(const char* begin, int length, qint64 offset, qint64 number);
    void finish();

private:
    void record(const char* begin, int length, const LineRef& ref);
    void closeFrame();
    void bad(qint64 line, const QString& reason) { itsReader->addIssue(line, reason); }

    MeasurementLogReader* itsReader;
    // The frame being gathered since the last good "#OBJ"; it joins the reader's frames only in
    // closeFrame.
    Frame itsFrame;
    bool itsFrameOpen = false;
    // The transaction ID of the "#OBJ" line, compared with the first temperature record only.
    int itsFrameTransactionId = 0;
    // Set by an error report's opening line and cleared by a closing line of stars or by any tag
    // line; while set, untagged lines are skipped silently.
    bool itsInErrorReport = false;
    // Scratch values reused for each record; only the ones belonging to the current frame are
    // read.
    ObjectValues itsObjects;
    SubFrameValues itsSubFrame;
    RawValues itsRaw;
};

void MeasurementLogReader::Scan::line(const char* begin, int length, qint64 offset, qint64 number)
{
    // The CR of a CRLF ending is dropped here, so LineRef lengths and rereads exclude it.
    if (length > 0 && begin[length - 1] == '\r')
        --length;
    // Error reports span several lines and frame themselves with lines of stars.
    if (length == 0)
        return;
    if (begin[0] != '#') {
        if (length == 5 && std::memcmp(begin, "sep=;", 5) == 0)
            return;
        // The opening line only has to start with this text.
        const int opening = int(sizeof ErrorReportOpening) - 1;
        if (length >= opening && std::memcmp(begin, ErrorReportOpening, size_t(opening)) == 0) {
            itsInErrorReport = true;
            return;
        }
        if (itsInErrorReport) {
            int stars = 0;
            while (stars < length && begin[stars] == '*')
                ++stars;
            // A report closes only on a line of at least 10 characters that are all stars.
            if (length >= 10 && stars == length)
                itsInErrorReport = false;
            return;
        }
        bad(number, QStringLiteral("not a record (it does not start with a tag)"));
        return;
    }
    itsInErrorReport = false;
    // Offset and length locate the line in the file so readFrame and readHistogram can read it
    // again later.
    LineRef ref;
    ref.offset = offset;
    ref.line = number;
    ref.length = length;
    record(begin, length, ref);
}

// The tag runs to the first ';' and is wrapped without copying; without a ';' the tag is the whole
// line and the fields are a single empty one.
void MeasurementLogReader::Scan::record(const char* begin, int length, const LineRef& ref)
{
    const char* end = begin + length;
    const auto* separator = static_cast<const char*>(std::memchr(begin, ';', size_t(length)));
    const char* tagEnd = separator ? separator : end;
    const QByteArray tag = QByteArray::fromRawData(begin, int(tagEnd - begin));
    Fields fields(separator ? separator + 1 : end, end);
    if (tag == "#ERR")
        return;
    // A header line names the columns; data lines never start with these words.
    if (separator && separator + 1 < end && (separator[1] < '0' || separator[1] > '9')
        && itsReader->itsHeaders.contains(QByteArray::fromRawData(begin, length)))
        return;

    QString fault;
    // A good "#OBJ" closes the previous frame and opens a new one. A faulty one is only reported
    // and leaves any open frame open.
    if (tag == "#OBJ") {
        fault = parseObjects(fields, &itsObjects);
        if (fault.isEmpty()) {
            closeFrame();
            itsFrame = Frame();
            itsFrame.objects = ref;
            itsFrame.time = itsObjects.time;
            itsFrame.columns = quint8(itsObjects.columns);
            // New histograms are only ever appended while this frame is open, so its histograms
            // form the tail starting here.
            itsFrame.firstHistogram = itsReader->itsHistograms.size();
            itsFrameTransactionId = itsObjects.transactionId;
            itsFrameOpen = true;
            return;
        }
    } else if (tag == "#TMP") {
        fault = parseTemperature(fields, &itsSubFrame);
        if (fault.isEmpty()) {
            // Temperatures must come before any light and any raw record, and at most SubFramesMax
            // of them fit.
            if (!itsFrameOpen || itsFrame.lightCount > 0 || itsFrame.subFrames == SubFramesMax || itsFrame.hasRaw)
                fault = QStringLiteral("temperature record outside a result frame");
            else if (itsSubFrame.time != itsFrame.time)
                fault =
                    QStringLiteral("temperature record whose time is not that of ") + frameText(itsFrame.objects.line);
            else if (itsFrame.subFrames == 0 && itsSubFrame.transactionId != itsFrameTransactionId)
                fault = QStringLiteral("temperature record whose transaction ID is not that of ")
                        + frameText(itsFrame.objects.line);
            else
                itsFrame.temperatures[itsFrame.subFrames++] = ref;
        }
    } else if (tag == "#LIGHT") {
        fault = parseLight(fields, &itsSubFrame);
        if (fault.isEmpty()) {
            // Each light needs a temperature before it, so lights can never outnumber
            // temperatures.
            if (!itsFrameOpen || itsFrame.lightCount >= itsFrame.subFrames || itsFrame.hasRaw)
                fault = QStringLiteral("light record outside a result frame");
            else if (itsSubFrame.time != itsFrame.time)
                fault = QStringLiteral("light record whose time is not that of ") + frameText(itsFrame.objects.line);
            else
                itsFrame.lights[itsFrame.lightCount++] = ref;
        }
    } else if (tag == "#RES") {
        fault = parseRaw(fields, &itsRaw);
        if (fault.isEmpty()) {
            // The sub-frame count follows from the payload size: 300 bytes means 1 sub-frame, and
            // 600 means SubFramesMax.
            const int subFrames = itsRaw.length <= 511 ? 1 : SubFramesMax;
            // At most one raw record per frame, and only after at least one temperature and after
            // every light.
            if (!itsFrameOpen || itsFrame.hasRaw || itsFrame.subFrames == 0)
                fault = QStringLiteral("raw result record outside a result frame");
            else if (itsRaw.time != itsFrame.time)
                fault =
                    QStringLiteral("raw result record whose time is not that of ") + frameText(itsFrame.objects.line);
            else if (itsFrame.lightCount != itsFrame.subFrames)
                fault =
                    QStringLiteral("raw result record before the light records of ") + frameText(itsFrame.objects.line);
            else if (subFrames != itsFrame.subFrames)
                fault = QStringLiteral("raw result record of %1 sub-frames in %2, which has %3")
                            .arg(subFrames)
                            .arg(frameText(itsFrame.objects.line))
                            .arg(itsFrame.subFrames);
            else {
                itsFrame.raw = ref;
                itsFrame.hasRaw = true;
            }
        }
    } else {
        quint8 kind, channel;
        int bins;
        if (histogramTag(begin, tag.size(), &kind, &channel, &bins)) {
            fault = parseHistogram(fields, bins, nullptr);
            // Histograms before the first frame belong to no frame shown. A
            // frame keeps the last of each kind and channel (cycles of a
            // repeated frame fetch them again): that is what the views showed.
            if (fault.isEmpty() && itsFrameOpen) {
                QVector<HistogramRef>& histograms = itsReader->itsHistograms;
                // Looks for an earlier histogram of the same kind and channel among this frame's
                // entries only.
                int h = itsFrame.firstHistogram;
                while (h < histograms.size() && (histograms[h].kind != kind || histograms[h].channel != channel))
                    ++h;
                if (h < histograms.size()) {
                    histograms[h].line = ref;
                } else {
                    histograms.append(HistogramRef{ref, kind, channel});
                    ++itsFrame.histogramCount;
                }
            }
        } else {
            fault = parseOther(tag, fields);
        }
        // The settings and the rest close a frame's records; its histograms may still follow.
        if (fault.isEmpty())
            return;
    }
    // Every fault counts toward the reader's bad lines, whether or not its text is kept.
    if (!fault.isEmpty())
        bad(ref.line, fault);
}

// A frame counts as complete with 1 or SubFramesMax sub-frames and one light per temperature; the
// raw record is optional.
void MeasurementLogReader::Scan::closeFrame()
{
    if (!itsFrameOpen)
        return;
    itsFrameOpen = false;
    const bool complete =
        (itsFrame.subFrames == 1 || itsFrame.subFrames == SubFramesMax) && itsFrame.lightCount == itsFrame.subFrames;
    if (!complete) {
        // Its histograms go with it.
        itsReader->itsHistograms.resize(itsFrame.firstHistogram);
        bad(itsFrame.objects.line,
            QStringLiteral("result frame without a temperature and a light record for each sub-frame; not replayed"));
        return;
    }
    itsReader->itsFrames.append(itsFrame);
}

// Must follow the last line, or the final frame would never be judged or kept.
void MeasurementLogReader::Scan::finish()
{
    closeFrame();
}

// ---------------------------------------------------------------------------

MeasurementLogReader::MeasurementLogReader()
    : itsDevice(nullptr),
      itsBadLines(0),
      itsLines(0)
{
    // The header lines are kept without CR and without blank lines, matching how line() trims
    // lines before record() compares them.
    const QList<QByteArray> headers = LogFormat::headerBlock().toLatin1().split('\n');
    for (QByteArray header : headers) {
        if (header.endsWith('\r'))
            header.chop(1);
        if (!header.isEmpty())
            itsHeaders.insert(header);
    }
}

MeasurementLogReader::~MeasurementLogReader() = default;

// Closing first means any failure leaves the reader empty.
bool MeasurementLogReader::open(const QString& fileName)
{
    close();
    auto file = std::make_unique<QFile>(fileName);
    const QString name = QFileInfo(fileName).fileName();
    if (!file->open(QIODevice::ReadOnly)) {
        itsError = QStringLiteral("\"%1\" cannot be opened: %2").arg(name, file->errorString());
        return false;
    }
    // A sequential device is refused because frames are later read again by seeking back to their
    // offsets.
    if (file->isSequential()) {
        itsError = QStringLiteral("\"%1\" is not a file that can be read twice (a pipe or a device)").arg(name);
        return false;
    }
    itsFile = std::move(file);
    if (!read(itsFile.get())) {
        // The file name is put in front of messages from read(), so "is empty" reads as "\"name\"
        // is empty".
        itsError = QStringLiteral("\"%1\" %2").arg(name, itsError);
        itsFile.reset();
        return false;
    }
    return true;
}

// The device is not owned and must stay open and unchanged for readFrame and readHistogram to
// work.
bool MeasurementLogReader::read(QIODevice* device)
{
    itsDevice = nullptr;
    itsError.clear();
    itsIssues.clear();
    itsBadLines = 0;
    itsLines = 0;
    itsFrames.clear();
    itsHistograms.clear();
    if (!device || !device->isOpen() || !device->isReadable() || device->isSequential()) {
        itsError = QStringLiteral("cannot be read");
        return false;
    }
    itsDevice = device;
    // On failure the issues and line count stay available to explain the error, while frames and
    // histograms are dropped.
    if (!scan()) {
        itsDevice = nullptr;
        itsFrames.clear();
        itsHistograms.clear();
        return false;
    }
    return true;
}

// Also releases the file opened by open(), which invalidates the device pointer cleared above.
void MeasurementLogReader::close()
{
    itsDevice = nullptr;
    itsFile.reset();
    itsError.clear();
    itsIssues.clear();
    itsBadLines = 0;
    itsLines = 0;
    itsFrames.clear();
    itsHistograms.clear();
}

// Every issue is counted, but only the first MaxIssuesKept are kept with their text.
void MeasurementLogReader::addIssue(qint64 line, const QString& reason)
{
    ++itsBadLines;
    if (itsIssues.size() < MaxIssuesKept)
        itsIssues.append(Issue{line, reason});
}

bool MeasurementLogReader::scan()
{
    // Scanning starts at offset 0, so every offset recorded is an absolute position in the device.
    if (!itsDevice->seek(0)) {
        itsError = QStringLiteral("cannot be read: %1").arg(itsDevice->errorString());
        return false;
    }
    Scan scan(this);
    QByteArray buffer;
    // Grows with the bytes dropped from the buffer's front, so bufferOffset + start is the file
    // position of the current line.
    qint64 bufferOffset = 0; // file offset of buffer[0]
    qint64 lineNumber = 0;
    bool firstLineChecked = false;
    bool skippingLongLine = false;
    bool atEnd = false;
    while (!atEnd) {
        // The unfinished line left by the previous chunk stays at the front, and the new chunk is
        // read after it.
        const int kept = buffer.size();
        buffer.resize(int(kept + ChunkSize));
        const qint64 got = itsDevice->read(buffer.data() + kept, ChunkSize);
        if (got < 0) {
            itsError = QStringLiteral("cannot be read: %1").arg(itsDevice->errorString());
            return false;
        }
        buffer.resize(int(kept + got));
        atEnd = got == 0;

        const char* data = buffer.constData();
        int start = 0;
        for (;;) {
            const auto* newline =
                static_cast<const char*>(std::memchr(data + start, '\n', size_t(buffer.size() - start)));
            int length;
            if (newline) {
                length = int(newline - (data + start));
            } else if (atEnd && start < buffer.size()) {
                length = buffer.size() - start;
            } else {
                break;
            }
            ++lineNumber;
            const char* line = data + start;
            if (!firstLineChecked) {
                firstLineChecked = true;
                // At most 64 bytes are checked. With no ';', indexOf gives -1 and left(-1) keeps
                // the whole line, which then passes only if it is "sep=;".
                QByteArray first = QByteArray::fromRawData(line, std::min(length, 64));
                if (first.endsWith('\r'))
                    first.chop(1);
                // The header block's first line, or a record of ours for a log cut from a longer one.
                const int tagLength = first.indexOf(';');
                const QByteArray tag = first.left(tagLength);
                quint8 kind, channel;
                int bins;
                const bool known =
                    tagLength > 1 && tag.startsWith('#')
                    && (tag == "#VER" || tag == "#CAL" || tag == "#OBJ" || tag == "#TMP" || tag == "#LIGHT"
                        || tag == "#RES" || tag == "#ITT" || tag == "#STATISTIC" || tag == "#ERR"
                        || histogramTag(tag.constData(), tag.size(), &kind, &channel, &bins));
                if (first != "sep=;" && !known) {
                    itsError = QStringLiteral("is not a measurement log: it does not begin with \"sep=;\" and the "
                                              "header lines, nor with one of the log's records");
                    return false;
                }
            }
            if (skippingLongLine) {
                skippingLongLine = false;
                --lineNumber; // the rest of a line already counted
            } else if (!newline) {
                addIssue(lineNumber, QStringLiteral("cut short: the file ends inside this line"));
            } else if (length > MaxLineLength) {
                addIssue(lineNumber, QStringLiteral("longer than any record (%1 characters)").arg(length));
            } else {
                scan.line(line, length, bufferOffset + start, lineNumber);
            }
            start += length + (newline ? 1 : 0);
            if (!newline)
                break;
        }
        // A line longer than any record is not kept whole: it is reported and its rest skipped.
        if (!atEnd && buffer.size() - start > MaxLineLength) {
            if (!skippingLongLine) {
                ++lineNumber;
                addIssue(lineNumber, QStringLiteral("longer than any record"));
                skippingLongLine = true;
                // A first line that never fits cannot be checked, so the log is refused.
                if (!firstLineChecked) {
                    itsError = QStringLiteral("is not a measurement log: its first line is longer than any record");
                    return false;
                }
            }
            bufferOffset += buffer.size();
            buffer.clear();
            continue;
        }
        // Only complete lines are removed; the tail waits in the buffer for the next chunk.
        bufferOffset += start;
        buffer.remove(0, start);
    }
    scan.finish();
    itsLines = lineNumber;
    // A device with no bytes yields no lines at all.
    if (lineNumber == 0) {
        itsError = QStringLiteral("is empty");
        return false;
    }
    if (itsFrames.isEmpty()) {
        itsError = QStringLiteral("holds no result frame to replay");
        return false;
    }
    return true;
}

// Each frame accessor returns 0, an empty list or the unknown zone mode for an index out of range.
qint64 MeasurementLogReader::frameTime(int index) const
{
    return index >= 0 && index < itsFrames.size() ? itsFrames.at(index).time : 0;
}

qint64 MeasurementLogReader::frameLine(int index) const
{
    return index >= 0 && index < itsFrames.size() ? itsFrames.at(index).objects.line : 0;
}

// The order is the "#OBJ" line, then temperatures, lights, the raw record and histograms, not
// necessarily their order in the file.
QVector<qint64> MeasurementLogReader::frameLines(int index) const
{
    QVector<qint64> lines;
    if (index < 0 || index >= itsFrames.size())
        return lines;
    const Frame& frame = itsFrames.at(index);
    lines << frame.objects.line;
    for (int i = 0; i < frame.subFrames; ++i)
        lines << frame.temperatures[i].line;
    for (int i = 0; i < frame.lightCount; ++i)
        lines << frame.lights[i].line;
    if (frame.hasRaw)
        lines << frame.raw.line;
    for (int h = 0; h < frame.histogramCount; ++h)
        lines << itsHistograms.at(frame.firstHistogram + h).line.line;
    return lines;
}

const ZoneMode& MeasurementLogReader::frameZoneMode(int index) const
{
    return index >= 0 && index < itsFrames.size() ? ZoneMode::fromColumns(itsFrames.at(index).columns)
                                                  : ZoneMode::unknown();
}

int MeasurementLogReader::histogramCount(int index) const
{
    return index >= 0 && index < itsFrames.size() ? itsFrames.at(index).histogramCount : 0;
}

// Moves the device's position. The bytes exclude the newline and any CR, since the length stored
// excludes them.
bool MeasurementLogReader::lineBytes(const LineRef& ref, QByteArray* bytes) const
{
    if (!itsDevice || !itsDevice->seek(ref.offset))
        return false;
    bytes->resize(ref.length);
    return itsDevice->read(bytes->data(), ref.length) == ref.length;
}

namespace {

// The Fields point into line, so they must be used before line is changed or destroyed.
Fields fieldsOf(const QByteArray& line)
{
    const int separator = line.indexOf(';');
    const char* end = line.constData() + line.size();
    return Fields(separator < 0 ? end : line.constData() + separator + 1, end);
}

} // namespace

// Every line is reread and parsed into local values first; results is changed only after all of
// them pass, so a false return leaves it as it was.
bool MeasurementLogReader::readFrame(int index, GetResultsCommand* results) const
{
    if (!results || index < 0 || index >= itsFrames.size())
        return false;
    const Frame& frame = itsFrames.at(index);
    QByteArray line;
    // The lines are checked again: the file may have changed since it was read.
    auto objects = std::make_unique<ObjectValues>();
    // Only the "#OBJ" time is compared with the scanned frame; the other records are rechecked for
    // layout and range.
    if (!lineBytes(frame.objects, &line) || !line.startsWith("#OBJ;")
        || !parseObjects(fieldsOf(line), objects.get()).isEmpty() || objects->time != frame.time)
        return false;
    SubFrameValues temperatures[SubFramesMax];
    SubFrameValues lights[SubFramesMax];
    for (int i = 0; i < frame.subFrames; ++i) {
        if (!lineBytes(frame.temperatures[i], &line) || !line.startsWith("#TMP;")
            || !parseTemperature(fieldsOf(line), &temperatures[i]).isEmpty())
            return false;
        if (!lineBytes(frame.lights[i], &line) || !line.startsWith("#LIGHT;")
            || !parseLight(fieldsOf(line), &lights[i]).isEmpty())
            return false;
    }
    auto raw = std::make_unique<RawValues>();
    if (frame.hasRaw
        && (!lineBytes(frame.raw, &line) || !line.startsWith("#RES;")
            || !parseRaw(fieldsOf(line), raw.get()).isEmpty()))
        return false;

    const ZoneMode& mode = ZoneMode::fromColumns(objects->columns);
    results->setZoneColumns(mode.columns);
    results->setZoneRows(mode.rows);
    // The zone size is set before the frame begins, then the object slots, the sub-frames and the
    // raw payload follow.
    results->beginLoggedFrame(frame.subFrames);
    for (int s = 0; s < objects->slotCount; ++s)
        results->setLoggedObjects(s, objects->distance0[s], objects->confidence0[s], objects->distance1[s],
                                  objects->confidence1[s]);
    for (int i = 0; i < frame.subFrames; ++i)
        results->setLoggedSubFrame(i, quint8(temperatures[i].transactionId), qint8(temperatures[i].temperature),
                                   lights[i].photonCount, lights[i].referencePhotonCount, lights[i].backgroundLight);
    results->setLoggedRawPayload(frame.hasRaw ? raw->bytes : nullptr, frame.hasRaw ? quint32(raw->length) : 0);
    return true;
}

// histogram counts from 0 within the frame's own histograms, in the order they were first seen.
bool MeasurementLogReader::readHistogram(int index, int histogram, GetHistogramCommand* command) const
{
    if (!command || index < 0 || index >= itsFrames.size())
        return false;
    const Frame& frame = itsFrames.at(index);
    if (histogram < 0 || histogram >= frame.histogramCount)
        return false;
    const HistogramRef& ref = itsHistograms.at(frame.firstHistogram + histogram);
    QByteArray line;
    if (!lineBytes(ref.line, &line))
        return false;
    quint8 kind, channel;
    int bins;
    const int tagLength = line.indexOf(';');
    // The tag is parsed again, and it must still give the kind and channel recorded by the scan.
    if (tagLength < 0 || !histogramTag(line.constData(), tagLength, &kind, &channel, &bins) || kind != ref.kind
        || channel != ref.channel)
        return false;
    quint32 values[GetHistogramCommand::CalibrationBins];
    if (!parseHistogram(fieldsOf(line), bins, values).isEmpty())
        return false;
    // The answer the module would have sent: a tag, then the bins, little-endian.
    QByteArray answer(4 + 4 * bins, '\0');
    auto* out = reinterpret_cast<unsigned char*>(answer.data()) + 4;
    for (int i = 0; i < bins; ++i, out += 4) {
        out[0] = uchar(values[i]);
        out[1] = uchar(values[i] >> 8);
        out[2] = uchar(values[i] >> 16);
        out[3] = uchar(values[i] >> 24);
    }
    // The command is set up for this kind, channel and zone column count before it decodes the
    // rebuilt answer, and its result is returned.
    command->setup(kind, channel, frame.columns);
    return command->deserialize(reinterpret_cast<unsigned char*>(answer.data()), unsigned(answer.size()));
}
