// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef FUZZINPUT_H
#define FUZZINPUT_H

// Hands out the fuzz input piece by piece; reading past the end yields zeros
// and empty pieces, so a harness never has to check sizes itself.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

class FuzzInput
{
public:
    FuzzInput(const uint8_t* data, size_t size)
        : itsData(data),
          itsSize(size),
          itsPosition(0)
    {
    }

    uint8_t takeByte() { return itsPosition < itsSize ? itsData[itsPosition++] : 0; }

    // The rest of the input in an allocation of exactly its size, so that a
    // sanitizer catches the first byte read beyond it.
    std::unique_ptr<uint8_t[]> takeRest(unsigned int* length)
    {
        const size_t n = itsSize - itsPosition;
        std::unique_ptr<uint8_t[]> copy(new uint8_t[n]);
        if (n > 0)
            std::memcpy(copy.get(), itsData + itsPosition, n);
        itsPosition = itsSize;
        *length = static_cast<unsigned int>(n);
        return copy;
    }

    size_t remaining() const { return itsSize - itsPosition; }
    const uint8_t* current() const { return itsData + itsPosition; }

private:
    const uint8_t* itsData;
    size_t itsSize;
    size_t itsPosition;
};

#endif // FUZZINPUT_H
