// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulatedframe.h"

#include <QtEndian>
#include <cstring>

namespace EvmSim {

void SimulatedFrame::writeSubFrame(uchar* destination) const
{
    std::memset(destination, 0, SubFrameSize);
    // The transaction byte counts measurements; its low two bits therefore
    // name the sub-capture in the 8 x 8 mode.
    destination[0] = static_cast<uchar>(counter & 0xFF);
    destination[1] = static_cast<uchar>(temperature);
    qToLittleEndian<quint32>(backgroundLight, destination + 4);
    qToLittleEndian<quint32>(objectPhotons, destination + 8);
    qToLittleEndian<quint32>(referencePhotons, destination + 12);
    // The host tells new measurements from repeated ones by these bytes.
    qToLittleEndian<quint32>(counter, destination + 16);
    for (int k = 0; k < 2 * ZoneLayout::ResultsPerObject; ++k) {
        const ZoneObject& object =
            k < ZoneLayout::ResultsPerObject ? first[k] : second[k - ZoneLayout::ResultsPerObject];
        destination[20 + 3 * k] = object.confidence;
        qToLittleEndian<quint16>(object.distance, destination + 21 + 3 * k);
    }
}

} // namespace EvmSim
