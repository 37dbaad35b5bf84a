// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef VIEWPICTURE_H
#define VIEWPICTURE_H

#include <QImage>
#include <QRect>
#include <QString>

class DistancePlot3D;
class QWidget;

// A page of views as one picture, as the user sees it. Widgets paint
// themselves into it; the 3D view cannot (its window container grabs as a
// blank area), so it is rendered through its own path and composed into the
// picture where it sits.
class ViewPicture
{
public:
    // `page` as it shows. When `view` is given and `viewArea` (the widget it
    // shows in) lies visibly on the page, the view's own rendering fills that
    // area. Null image for a null page.
    static QImage capture(QWidget* page, QWidget* viewArea, DistancePlot3D* view);

    // Paints `overlay` into `picture` over `area` (in the picture's logical
    // coordinates), scaled to fit it.
    static void compose(QImage& picture, const QImage& overlay, const QRect& area);

    // Writes a PNG file. False, with the reason in `error`, when the file
    // cannot be written (or the picture is empty).
    static bool savePng(const QImage& picture, const QString& fileName, QString* error);
};

#endif // VIEWPICTURE_H
