// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef ANSWERPROBE_H
#define ANSWERPROBE_H

// A request without payload that keeps the answer it gets: the firmware
// number (0x67, 3 bytes) and the result frame (0x0F, 753 bytes) are enough to
// exercise both interfaces of the module.

#include "Communication/serializablecomobject.h"

#include <QByteArray>

class AnswerProbe : public KelCore::Communication::SerializableComObject
{
public:
    static constexpr unsigned char FirmwareNumber = 0x67;
    static constexpr unsigned int FirmwareNumberSize = 3;
    static constexpr unsigned char Results = 0x0F;
    static constexpr unsigned int ResultsSize = 753;
    // One sub-frame: the shortest result frame (zone modes up to 4 x 4).
    static constexpr int MinResultsSize = 129;

    AnswerProbe(unsigned char protocol, unsigned int answerSize)
        : SerializableComObject(protocol, 0, answerSize, RequestAndResponse, 0)
    {
    }
    AnswerProbe(const AnswerProbe& other)
        : IErrorSource(other),
          IComObject(other),
          ISerializable(other),
          SerializableComObject(other)
    {
    }

    static AnswerProbe firmwareNumber() { return AnswerProbe(FirmwareNumber, FirmwareNumberSize); }
    static AnswerProbe results() { return AnswerProbe(Results, ResultsSize); }

    IComObject* clone() override { return new AnswerProbe(*this); }
    bool serialize(unsigned char*, unsigned int) override { return true; }
    bool deserialize(unsigned char* buffer, unsigned int length) override
    {
        answer = QByteArray(reinterpret_cast<const char*>(buffer), int(length));
        return true;
    }

    QByteArray answer;
};

#endif // ANSWERPROBE_H
