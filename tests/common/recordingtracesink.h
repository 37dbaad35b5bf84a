// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef RECORDINGTRACESINK_H
#define RECORDINGTRACESINK_H

// A trace sink that keeps every telegram it is given.

#include "Tracing/itracesink.h"

#include <QStringList>

class RecordingTraceSink : public KelCore::Tracing::ITraceSink
{
public:
    bool trace(QString telegram) override
    {
        telegrams.append(telegram);
        return true;
    }

    QStringList telegrams;
};

#endif // RECORDINGTRACESINK_H
