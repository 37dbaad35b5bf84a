// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewresources.h"

#include "controls/kelled.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside of any namespace.
static void initNimbusViewsResources()
{
    Q_INIT_RESOURCE(nimbusviews);
}

void ViewResources::initialize()
{
    static const bool registered = [] {
        initNimbusViewsResources();
        KelGui::Controls::KelLed::initResources();
        return true;
    }();
    Q_UNUSED(registered);
}
