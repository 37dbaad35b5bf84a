// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PSEUDORANDOMBYTES_H
#define PSEUDORANDOMBYTES_H

#include <QByteArray>

// `size` bytes that look random and are the same for the same seed: file
// contents (an archive to upload) in which a lost, doubled or misplaced piece
// shows.
inline QByteArray pseudoRandomBytes(int size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes[i] = char(seed >> 24);
    }
    return bytes;
}

#endif // PSEUDORANDOMBYTES_H
