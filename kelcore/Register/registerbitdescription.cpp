// SPDX-License-Identifier: GPL-3.0-or-later
#include "registerbitdescription.h"

namespace KelCore {
namespace Register {

// The default bit is position 0, writable and in use, with an empty name and tooltip.
RegisterBitDescription::RegisterBitDescription()
    : itsBitPos(0),
      itsReadOnly(false),
      itsUnused(false)
{
}

// The strings are moved in. bitPos is an unsigned char, so callers must already have narrowed the
// position to 0..255.
RegisterBitDescription::RegisterBitDescription(unsigned char bitPos, QString name, QString toolTip, bool readOnly,
                                               bool unused)
    : itsBitPos(bitPos),
      itsName(std::move(name)),
      itsToolTip(std::move(toolTip)),
      itsReadOnly(readOnly),
      itsUnused(unused)
{
}

// The copy is member-wise. This is what the bus copy constructor and bus resolution use to give
// each bus its own bit objects.
RegisterBitDescription::RegisterBitDescription(const RegisterBitDescription& other) = default;

RegisterBitDescription::~RegisterBitDescription() = default;

unsigned char RegisterBitDescription::bitPos() const
{
    return itsBitPos;
}

QString RegisterBitDescription::name() const
{
    return itsName;
}

QString RegisterBitDescription::toolTip() const
{
    return itsToolTip;
}

bool RegisterBitDescription::isReadOnly() const
{
    return itsReadOnly;
}

bool RegisterBitDescription::isUnused() const
{
    return itsUnused;
}

} // namespace Register
} // namespace KelCore
