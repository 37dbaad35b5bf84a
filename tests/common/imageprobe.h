// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef IMAGEPROBE_H
#define IMAGEPROBE_H

// Looks at rendered views the way a person would: which coloured areas are
// there, where, and in what colour.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <functional>

namespace ImageProbe {

using PixelTest = std::function<bool(const QColor&)>;

struct Area
{
    int pixels = 0;
    QPointF centre;
    QRect bounds;
    QColor meanColour;
};

// Clearly coloured (not white, grey or black).
inline bool isColoured(const QColor& c)
{
    return c.hsvSaturation() > 70 && c.value() > 40;
}

// Visibly tinted, even when pale or translucent over the white background.
inline bool isTinted(const QColor& c)
{
    return c.hsvSaturation() > 25 && c.value() > 40;
}

// Differs from the white background at all.
inline bool isMarked(const QColor& c)
{
    return c.red() < 245 || c.green() < 245 || c.blue() < 245;
}

// Degrees between two hues on the colour circle.
inline int hueDistance(const QColor& a, const QColor& b)
{
    const int d = std::abs(a.hsvHue() - b.hsvHue()) % 360;
    return std::min(d, 360 - d);
}

// A clearly coloured pixel of the same hue, such as an antialiased line in that colour.
inline bool hasHueOf(const QColor& c, const QColor& colour)
{
    return c.hsvSaturation() > 60 && hueDistance(c, colour) < 12;
}

// Pale or translucent pixels of the hue of `colour`, as plates over the
// 3D graph's white background look.
inline bool tintedLike(const QColor& pixel, const QColor& colour)
{
    return pixel.hsvSaturation() > 20 && pixel.value() > 40 && hueDistance(pixel, colour) < 20;
}

// Colours in `region`; close shades count once.
inline int distinctColours(const QImage& image, const QRect& region)
{
    QSet<QRgb> colours;
    const QRect inside = region.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            colours.insert(image.pixel(x, y) & 0xF0F0F0u);
    }
    return colours.size();
}

inline int colourDistance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Summary of all pixels in `region` that pass `test`.
inline Area measure(const QImage& image, const PixelTest& test, QRect region = QRect())
{
    if (region.isNull())
        region = image.rect();
    region = region.intersected(image.rect());
    Area area;
    double sx = 0, sy = 0, sr = 0, sg = 0, sb = 0;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (!test(c))
                continue;
            ++area.pixels;
            sx += x;
            sy += y;
            sr += c.red();
            sg += c.green();
            sb += c.blue();
            area.bounds = area.bounds.isNull() ? QRect(x, y, 1, 1) : area.bounds.united(QRect(x, y, 1, 1));
        }
    }
    if (area.pixels > 0) {
        area.centre = QPointF(sx / area.pixels, sy / area.pixels);
        area.meanColour = QColor(int(sr / area.pixels), int(sg / area.pixels), int(sb / area.pixels));
    }
    return area;
}

// Connected areas of pixels passing `test`, each of at least `minimumPixels`,
// ordered top to bottom, then left to right.
inline QVector<Area> areas(const QImage& image, const PixelTest& test, int minimumPixels)
{
    const int w = image.width();
    const int h = image.height();
    QVector<char> seen(w * h, 0);
    QVector<Area> found;
    QVector<QPoint> stack;
    for (int y0 = 0; y0 < h; ++y0) {
        for (int x0 = 0; x0 < w; ++x0) {
            if (seen[y0 * w + x0] || !test(image.pixelColor(x0, y0)))
                continue;
            Area area;
            double sx = 0, sy = 0, sr = 0, sg = 0, sb = 0;
            stack.clear();
            stack.append(QPoint(x0, y0));
            seen[y0 * w + x0] = 1;
            while (!stack.isEmpty()) {
                const QPoint p = stack.takeLast();
                const QColor c = image.pixelColor(p);
                ++area.pixels;
                sx += p.x();
                sy += p.y();
                sr += c.red();
                sg += c.green();
                sb += c.blue();
                area.bounds = area.bounds.isNull() ? QRect(p, QSize(1, 1)) : area.bounds.united(QRect(p, QSize(1, 1)));
                const QPoint next[4] = {p + QPoint(1, 0), p - QPoint(1, 0), p + QPoint(0, 1), p - QPoint(0, 1)};
                for (const QPoint& n : next) {
                    if (n.x() < 0 || n.y() < 0 || n.x() >= w || n.y() >= h || seen[n.y() * w + n.x()])
                        continue;
                    if (!test(image.pixelColor(n)))
                        continue;
                    seen[n.y() * w + n.x()] = 1;
                    stack.append(n);
                }
            }
            if (area.pixels < minimumPixels)
                continue;
            area.centre = QPointF(sx / area.pixels, sy / area.pixels);
            area.meanColour = QColor(int(sr / area.pixels), int(sg / area.pixels), int(sb / area.pixels));
            found.append(area);
        }
    }
    return found;
}

// Groups coordinates that lie within `tolerance` of each other; returns the
// sorted group means.
inline QVector<double> clusters(QVector<double> values, double tolerance)
{
    std::sort(values.begin(), values.end());
    QVector<double> means;
    QVector<int> counts;
    for (double v : values) {
        if (!means.isEmpty() && v - means.last() <= tolerance) {
            means.last() = (means.last() * counts.last() + v) / (counts.last() + 1);
            ++counts.last();
        } else {
            means.append(v);
            counts.append(1);
        }
    }
    return means;
}

} // namespace ImageProbe

#endif
