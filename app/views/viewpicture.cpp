// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewpicture.h"

#include "distanceplot3d.h"

#include <QImageWriter>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <QWidget>

#include <cmath>

QImage ViewPicture::capture(QWidget* page, QWidget* viewArea, DistancePlot3D* view)
{
    if (!page)
        return QImage();
    QImage picture = page->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!view || !viewArea || !view->isUsable() || !page->isAncestorOf(viewArea) || !viewArea->isVisibleTo(page))
        return picture;
    const QRect area(viewArea->mapTo(page, QPoint(0, 0)), viewArea->size());
    if (area.isEmpty())
        return picture;
    // As many pixels as the grab has there, so the view is as sharp as the rest.
    const qreal ratio = picture.devicePixelRatio();
    const QSize pixels(int(std::lround(area.width() * ratio)), int(std::lround(area.height() * ratio)));
    compose(picture, view->renderToImage(0, pixels), area);
    return picture;
}

void ViewPicture::compose(QImage& picture, const QImage& overlay, const QRect& area)
{
    if (picture.isNull() || overlay.isNull() || area.isEmpty())
        return;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(area), overlay);
}

bool ViewPicture::savePng(const QImage& picture, const QString& fileName, QString* error)
{
    if (picture.isNull()) {
        if (error)
            *error = QStringLiteral("There is no picture to save.");
        return false;
    }
    // Written beside the target and renamed over it when complete: a full disk
    // must not leave half a picture in place of a good one.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QImageWriter writer(&file, "png");
    if (!writer.write(picture)) {
        if (error)
            *error = writer.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
