// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef VIEWRESOURCES_H
#define VIEWRESOURCES_H

// The views' resources (the plate mesh among them) are compiled into a static
// library; Qt only finds them after they are registered once.
class ViewResources
{
public:
    // Safe to call any number of times.
    static void initialize();
};

#endif
