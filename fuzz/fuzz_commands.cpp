// SPDX-License-Identifier: GPL-3.0-or-later
// Sensor command answers as the module might send them: the first bytes pick
// the command and its mode, the rest is the answer payload.

#include "fuzzcheck.h"
#include "fuzzinput.h"
#include "getcalibrationdatacommand.h"
#include "gethistogramcommand.h"
#include "getresultscommand.h"
#include "getserialnumbercommand.h"
#include "getstatisticdatacommand.h"

#include <QString>

#include <cstring>

namespace {

// Volatile, so the compiler cannot discard the values fed into it, and every accessor call really
// runs.
volatile uint32_t theSink;

void consume(const QString& text)
{
    theSink = theSink + uint32_t(text.size());
}

// A command reused for the next frame carries nothing of the previous one
// over: after resetResults it decodes a frame exactly as a fresh one does.
void checkReuse(uint8_t columns, uint8_t* payload, unsigned int length)
{
    // Both commands get the same zone layout, so only the earlier frame and the reset set them
    // apart.
    GetResultsCommand fresh;
    GetResultsCommand reused;
    for (GetResultsCommand* c : {&fresh, &reused}) {
        c->setZoneColumns(columns);
        // A 6-column layout has 3 rows; every other layout is square.
        c->setZoneRows(columns == 6 ? 3 : columns);
    }
    // Every byte set, four sub-frames: all slots filled before the reset.
    uint8_t previous[GetResultsCommand::MaxPayload];
    // The byte pattern changes with each position, so any value left over from this frame shows up
    // in the comparisons below.
    for (unsigned int i = 0; i < sizeof previous; ++i)
        previous[i] = uint8_t(i * 7 + 3);
    reused.deserialize(previous, sizeof previous);
    // From here on, reused must behave exactly like fresh; the checks below compare every value
    // the command exposes.
    reused.resetResults();

    const bool freshOk = fresh.deserialize(payload, length);
    const bool reusedOk = reused.deserialize(payload, length);
    KEL_FUZZ_CHECK(freshOk == reusedOk, "a reused command accepts what a fresh one refuses, or the reverse");
    // memcmp reads rawLength bytes of each, and the comparison before it has already made those
    // lengths equal.
    KEL_FUZZ_CHECK(fresh.frameIdentity() == reused.frameIdentity() && fresh.subFrameCount() == reused.subFrameCount()
                       && fresh.rawLength() == reused.rawLength()
                       && std::memcmp(fresh.rawPayload(), reused.rawPayload(), fresh.rawLength()) == 0,
                   "a reused command keeps frame data of the previous frame");
    for (int slot = 0; slot < GetResultsCommand::SubFrameSlots; ++slot)
        KEL_FUZZ_CHECK(fresh.photonCount(slot) == reused.photonCount(slot)
                           && fresh.referencePhotonCount(slot) == reused.referencePhotonCount(slot)
                           && fresh.backgroundLight(slot) == reused.backgroundLight(slot)
                           && fresh.temperature(slot) == reused.temperature(slot)
                           && fresh.transactionId(slot) == reused.transactionId(slot),
                       "a reused command keeps sub-frame values of the previous frame");
    // The freshness flags legitimately differ (the reused one has seen a
    // frame before); the zone values count where both deliver them.
    if (fresh.isResultValid() && reused.isResultValid()) {
        // Zone values are compared only when both report a valid result.
        for (int zone = 0; zone < GetResultsCommand::SlotCount; ++zone) {
            const uint8_t z = uint8_t(zone);
            KEL_FUZZ_CHECK(fresh.object0Distance(z) == reused.object0Distance(z)
                               && fresh.object1Distance(z) == reused.object1Distance(z)
                               && fresh.object0Confidence(z) == reused.object0Confidence(z)
                               && fresh.object1Confidence(z) == reused.object1Confidence(z),
                           "a reused command keeps zone values of the previous frame");
        }
    }
}

void results(FuzzInput& input)
{
    // Bits of mode: 0-1 pick the columns, 2 decodes the frame twice, 3 applies the descattering
    // filter. For example, mode 0x0E gives 6 columns and 3 rows, a repeated frame and the filter.
    static const uint8_t Columns[] = {3, 4, 6, 8};
    const uint8_t mode = input.takeByte();
    const uint8_t columns = Columns[mode & 3];
    GetResultsCommand command;
    command.setZoneColumns(columns);
    command.setZoneRows(columns == 6 ? 3 : columns);
    unsigned int length = 0;
    auto payload = input.takeRest(&length);
    // checkReuse sees the same payload before the main command decodes it.
    checkReuse(columns, payload.get(), length);
    command.deserialize(payload.get(), length);
    // The same frame again takes the repeated-frame path.
    if (mode & 4)
        command.deserialize(payload.get(), length);
    if (mode & 8)
        command.applyDescatteringFilter();
    // This covers every uint8_t zone index, including indices beyond the chosen layout, so the
    // accessors also run on zones that do not exist.
    for (int zone = 0; zone < 256; ++zone) {
        const uint8_t z = uint8_t(zone);
        theSink = theSink + uint32_t(command.zoneSlot(z)) + command.object0Distance(z) + command.object1Distance(z)
                  + command.object0Confidence(z) + command.object1Confidence(z);
    }
    // Slots -1 and SubFrameSlots lie just outside the valid range and probe how the accessors
    // handle bad indices.
    for (int slot = -1; slot <= GetResultsCommand::SubFrameSlots; ++slot)
        theSink = theSink + command.photonCount(slot) + command.referencePhotonCount(slot)
                  + command.backgroundLight(slot) + uint32_t(command.temperature(slot)) + command.transactionId(slot);
    theSink = theSink + command.frameIdentity() + command.subFrameCount() + command.rawLength() + command.isNewResult()
              + command.isResultValid();
    // Indexing only with a nonzero length, since rawLength() - 1 would otherwise wrap.
    if (command.rawLength() > 0)
        theSink = theSink + command.rawPayload()[command.rawLength() - 1];
    consume(command.resultRecords());
    consume(command.telegramLog());
    // A copy's records are formatted too, which also exercises the copy constructor.
    GetResultsCommand copy(command);
    consume(copy.resultRecords());
}

void histogram(FuzzInput& input)
{
    static const uint8_t Kinds[] = {GetHistogramCommand::ElectricalCalibration, GetHistogramCommand::LongRange,
                                    GetHistogramCommand::Reference};
    // Below 0xF0, kindByte picks one of the three listed kinds by kindByte % 3; from 0xF0 up, its
    // low nibble is passed as a raw kind, reaching values outside the list. For example, 0x05
    // gives Kinds[2], Reference, and 0xF7 gives kind 7.
    const uint8_t kindByte = input.takeByte();
    const uint8_t channel = input.takeByte();
    const uint8_t zoneColumns = input.takeByte();
    GetHistogramCommand command;
    command.setup(kindByte < 0xF0 ? Kinds[kindByte % 3] : uint8_t(kindByte & 0x0F), channel, zoneColumns);
    unsigned int length = 0;
    auto payload = input.takeRest(&length);
    command.deserialize(payload.get(), length);
    const QVector<double> values = command.histogramValues();
    for (double value : values)
        theSink = theSink + uint32_t(value);
    // tag is given the kind and channel that the command read back from the wire.
    theSink = theSink + command.histogramKey() + command.tag(command.wireKind(), command.wireChannel());
    consume(command.record());
    consume(command.telegramLog());
}

void serialNumber(FuzzInput& input)
{
    GetSerialNumberCommand command;
    unsigned int length = 0;
    auto payload = input.takeRest(&length);
    command.deserialize(payload.get(), length);
    consume(command.serialNumber() + command.applicationVersion() + command.hostDriverVersion() + command.chipId()
            + command.chipRevision() + command.evmVersion());
    theSink = theSink + uint32_t(command.deviceType()) + command.has8x8Capability() + command.hasShortRangeCapability();
    consume(command.record());
    consume(command.telegramLog());
}

void calibration(FuzzInput& input)
{
    GetCalibrationDataCommand command;
    // The operation is one of 0, 1 or 2.
    command.setOperation(input.takeByte() % 3);
    unsigned int length = 0;
    auto payload = input.takeRest(&length);
    command.deserialize(payload.get(), length);
    theSink = theSink + command.transactionId() + command.isCalibrationValid()
              + command.calibrationData()[GetCalibrationDataCommand::DataSize - 1];
    consume(command.calibrationText());
    consume(command.record());
    consume(command.telegramLog());
}

void statistics(FuzzInput& input)
{
    GetStatisticDataCommand command;
    unsigned int length = 0;
    auto payload = input.takeRest(&length);
    command.deserialize(payload.get(), length);
    // Blocks and counter indices run from -1 to their count inclusive, probing both ends of the
    // range.
    for (int block = -1; block <= GetStatisticDataCommand::Blocks; ++block) {
        theSink = theSink + command.configurationId(block);
        for (int index = -1; index <= GetStatisticDataCommand::CountersPerBlock; ++index)
            theSink = theSink + command.counter(block, index);
    }
    consume(command.record());
    consume(command.telegramLog());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    // The first byte picks the decoder: byte 7 gives 7 % 5 = 2, the serial number, and bytes 4 and
    // 9 both go to the statistics.
    switch (input.takeByte() % 5) {
    case 0:
        results(input);
        break;
    case 1:
        histogram(input);
        break;
    case 2:
        serialNumber(input);
        break;
    case 3:
        calibration(input);
        break;
    default:
        statistics(input);
        break;
    }
    return 0;
}
