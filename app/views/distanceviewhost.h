// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DISTANCEVIEWHOST_H
#define DISTANCEVIEWHOST_H

#include <QWidget>

class DistancePlot3D;

// The place of the 3D view in a tab: holds the view's window container when
// OpenGL works, otherwise a blank placeholder, so the rest of the program runs
// on without the 3D view. The main window moves this widget between tabs.
class DistanceViewHost : public QWidget
{
    Q_OBJECT

public:
    explicit DistanceViewHost(QWidget* parent = nullptr);
    ~DistanceViewHost() override;

    // Null when no OpenGL context could be had.
    DistancePlot3D* view() const;
    bool hasView() const;
    // The window container of the view, or the placeholder.
    QWidget* content() const;

private:
    DistancePlot3D* itsView;
    QWidget* itsContent;
};

#endif
