// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef ANSWERCOUNTER_H
#define ANSWERCOUNTER_H

#include <QString>
#include <atomic>

namespace EvmSim {

// Answered requests per protocol, counted by both interface threads.
class AnswerCounter
{
public:
    AnswerCounter();

    void add(unsigned char protocol);
    unsigned long long count(unsigned char protocol) const;
    unsigned long long total() const;

    // "answered: 0f=12 67=3": two lower-case hex digits per protocol,
    // ascending, protocols never answered left out.
    QString summary() const;

private:
    std::atomic<unsigned long long> itsCounts[128];
};

} // namespace EvmSim

#endif // ANSWERCOUNTER_H
