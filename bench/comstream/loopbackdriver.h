// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LOOPBACKDRIVER_H
#define LOOPBACKDRIVER_H

#include "Communication/comdriver.h"
#include "Communication/icommunicationnode.h"

#include <vector>

// Answers every request-and-response frame at once with status 0 and as many
// payload bytes as the frame asks for, from memory. Allocates only when built.
class LoopbackDriver : public KelCore::Communication::ComDriver,
                       public virtual KelCore::Communication::ICommunicationNode
{
public:
    LoopbackDriver();

    bool open() override;
    bool close() override;
    bool isOpen() override;
    bool setNextNode(KelCore::Communication::ICommunicationNode* node) override;
    bool flush() override;
    bool txBuffer(unsigned char* buffer, int length) override;
    bool rxBuffer(unsigned char* buffer, int length) override;
    int updateDeviceState() override;

private:
    std::vector<unsigned char> itsTransmit;
    std::vector<unsigned char> itsAnswer;
    int itsAnswerLength;
    int itsReadPosition;
};

#endif // LOOPBACKDRIVER_H
