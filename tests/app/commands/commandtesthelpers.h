// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef COMMANDTESTHELPERS_H
#define COMMANDTESTHELPERS_H

#include "commandclock.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// A clock the test moves by hand; the system clock comes back on destruction.
class FakeClock
{
public:
    explicit FakeClock(qint64 start = 1700000000000)
    {
        theNow = start;
        CommandClock::setSource(&now);
    }
    ~FakeClock() { CommandClock::setSource(nullptr); }
    void advance(qint64 ms) { theNow += ms; }
    static qint64 now() { return theNow; }

private:
    static inline qint64 theNow = 0;
};

// A results answer as the module sends it: one byte the host ignores, then
// one sub-frame, or four when more than 511 bytes follow.
class ResultPayload
{
public:
    explicit ResultPayload(int length)
        : itsBytes(size_t(length), 0)
    {
    }

    int length() const { return int(itsBytes.size()); }
    int subFrameCount() const { return length() - 1 <= 511 ? 1 : 4; }
    int subFrameLength() const { return subFrameCount() == 1 ? length() - 1 : (length() - 1) / 4; }
    unsigned char* subFrame(int index) { return itsBytes.data() + 1 + index * subFrameLength(); }

    // Bytes 16..19 of the answer tell repeated frames from new ones.
    ResultPayload& identity(quint32 value)
    {
        for (int i = 0; i < 4; ++i)
            itsBytes[size_t(16 + i)] = uchar(value >> (8 * i));
        return *this;
    }
    ResultPayload& header(int sub, unsigned char transaction, unsigned char temperature, quint32 background,
                          quint32 photons, quint32 reference)
    {
        unsigned char* s = subFrame(sub);
        s[0] = transaction;
        s[1] = temperature;
        putLe32(s + 4, background);
        putLe32(s + 8, photons);
        putLe32(s + 12, reference);
        return *this;
    }
    // Result k of 0..35: 0..17 first objects, 18..35 second objects.
    ResultPayload& result(int sub, int k, unsigned char confidence, quint16 distance)
    {
        unsigned char* r = subFrame(sub) + 20 + 3 * k;
        r[0] = confidence;
        r[1] = uchar(distance & 0xFF);
        r[2] = uchar(distance >> 8);
        return *this;
    }

    unsigned char* data() { return itsBytes.data(); }
    unsigned int size() const { return unsigned(itsBytes.size()); }
    unsigned char& operator[](int index) { return itsBytes[size_t(index)]; }
    QByteArray toByteArray() const { return QByteArray(reinterpret_cast<const char*>(itsBytes.data()), length()); }

    static void putLe32(unsigned char* p, quint32 v)
    {
        for (int i = 0; i < 4; ++i)
            p[i] = uchar(v >> (8 * i));
    }

private:
    std::vector<unsigned char> itsBytes;
};

// Fields of one log line without its "\r\n".
inline QStringList fieldsOf(const QString& line)
{
    QString body = line;
    if (body.endsWith(QLatin1String("\r\n")))
        body.chop(2);
    return body.split(QLatin1Char(';'));
}

// The lines of a text, each still ending in "\r\n" (checked by the caller).
inline QStringList linesOf(const QString& text)
{
    QStringList lines = text.split(QLatin1String("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

#endif // COMMANDTESTHELPERS_H
