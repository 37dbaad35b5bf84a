// SPDX-License-Identifier: GPL-3.0-or-later
#include "distanceviewhost.h"

#include "distanceplot3d.h"
#include "openglcheck.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

DistanceViewHost::DistanceViewHost(QWidget* parent)
    : QWidget(parent),
      itsView(nullptr),
      itsContent(nullptr)
{
    // The host draws nothing itself: with zero margins the content widget fills the whole tab
    // area, whether it is the 3D container or the placeholder.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // OpenGlCheck probes once per process. Without a context the view must not be created at all,
    // so the check comes before the new DistancePlot3D.
    if (OpenGlCheck::isAvailable()) {
        auto* view = new DistancePlot3D;
        if (view->isUsable()) {
            itsView = view;
        } else {
            // A view whose graph could not be set up is deleted right away. itsView then stays
            // null and the placeholder branch below takes over.
            delete view;
        }
    }

    if (itsView) {
        // The container takes ownership of the view's window.
        itsContent = QWidget::createWindowContainer(itsView, this);
        // The view's window may have no screen yet, so the primary screen is used instead. If
        // neither exists, no maximum size is set.
        QScreen* screen = itsView->screen() ? itsView->screen() : QGuiApplication::primaryScreen();
        if (screen)
            itsContent->setMaximumSize(screen->size());
        itsContent->setFocusPolicy(Qt::StrongFocus);
    } else {
        // The placeholder gets the same size policy and layout slot as the container, so callers
        // of content() need not tell the two apart.
        itsContent = new QWidget(this);
        itsContent->setObjectName(QStringLiteral("distanceViewPlaceholder"));
    }
    itsContent->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(itsContent);
}

DistanceViewHost::~DistanceViewHost() = default;

DistancePlot3D* DistanceViewHost::view() const
{
    return itsView;
}

bool DistanceViewHost::hasView() const
{
    return itsView != nullptr;
}

QWidget* DistanceViewHost::content() const
{
    return itsContent;
}
