// SPDX-License-Identifier: GPL-3.0-or-later
#include "answercounter.h"

namespace EvmSim {

AnswerCounter::AnswerCounter()
{
    // Each of the 128 slots is set to zero before any thread counts into it.
    for (auto& c : itsCounts)
        c.store(0, std::memory_order_relaxed);
}

void AnswerCounter::add(unsigned char protocol)
{
    // Masking drops the calling-type bit, so 0x8F and 0x0F both land in slot 0x0F and the index
    // stays below 128.
    itsCounts[protocol & 0x7F].fetch_add(1, std::memory_order_relaxed);
}

unsigned long long AnswerCounter::count(unsigned char protocol) const
{
    return itsCounts[protocol & 0x7F].load(std::memory_order_relaxed);
}

unsigned long long AnswerCounter::total() const
{
    unsigned long long sum = 0;
    // Slots are read one by one, so a total taken while threads still add need not match one
    // moment.
    for (const auto& c : itsCounts)
        sum += c.load(std::memory_order_relaxed);
    return sum;
}

QString AnswerCounter::summary() const
{
    QString text = QStringLiteral("answered:");
    for (int p = 0; p < 128; ++p) {
        const unsigned long long n = itsCounts[p].load(std::memory_order_relaxed);
        if (n)
            text += QStringLiteral(" %1=%2").arg(p, 2, 16, QLatin1Char('0')).arg(n);
    }
    return text;
}

} // namespace EvmSim
