// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef RESULTFRAME_H
#define RESULTFRAME_H

// Builds the response payload of one single-sub-frame measurement result, as
// the evaluation module sends it, so views can be fed through the real
// results command.

#include "getresultscommand.h"

#include <QByteArray>

#include <cstdint>

class ResultFrame
{
public:
    static constexpr int PayloadLength = 129;

    ResultFrame()
        : itsPayload(PayloadLength, '\0')
    {
        static uint32_t counter = 1;
        setSubFrameU32(16, counter++); // frame identity: a new frame each time
    }

    // Object 0 or 1 of storage slot 0..17.
    void setObject(int slot, int object, uint16_t distance, uint8_t confidence)
    {
        const int k = slot + 18 * object;
        sub()[20 + 3 * k] = char(confidence);
        sub()[21 + 3 * k] = char(distance & 0xFF);
        sub()[22 + 3 * k] = char(distance >> 8);
    }
    void setTemperature(int8_t celsius) { sub()[1] = char(celsius); }
    void setBackgroundLight(uint32_t value) { setSubFrameU32(4, value); }
    void setPhotonCount(uint32_t value) { setSubFrameU32(8, value); }
    void setReferencePhotonCount(uint32_t value) { setSubFrameU32(12, value); }

    // Decodes the frame in the given zone mode; true on success.
    bool loadInto(GetResultsCommand& command, uint8_t zoneColumns, uint8_t zoneRows) const
    {
        command.setZoneColumns(zoneColumns);
        command.setZoneRows(zoneRows);
        command.resetResults();
        QByteArray copy = itsPayload;
        return command.deserialize(reinterpret_cast<unsigned char*>(copy.data()),
                                   static_cast<unsigned int>(copy.size()))
               && command.isResultValid();
    }

private:
    char* sub() { return itsPayload.data() + 1; }
    void setSubFrameU32(int offset, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            sub()[offset + i] = char((value >> (8 * i)) & 0xFF);
    }

    QByteArray itsPayload;
};

#endif
