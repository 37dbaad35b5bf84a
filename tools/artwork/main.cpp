// SPDX-License-Identifier: GPL-3.0-or-later
// nimbus-artwork: draws every picture of the program's look (window icon,
// logos, splash screen, and the pictures the style sheet refers to) and writes
// them as PNG files. The PNGs are committed under kelgui/resources; this is
// their source. Run it again after changing a drawing:
//
//   QT_QPA_PLATFORM=offscreen build/tools/artwork/nimbus-artwork kelgui/resources
//
// The texts of the logos are drawn with DejaVu Sans (the fonts-dejavu-core
// package), so the pictures come out the same on every Debian machine.

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// The palette of the style sheet.
const QColor Slate(0x46, 0x55, 0x5f);       // text
const QColor SlateDark(0x36, 0x43, 0x4c);   // pressed
const QColor SlateHover(0x5a, 0x6a, 0x75);  // hovered button
const QColor Accent(0x00, 0x75, 0xb0);      // selection, checked indicators
const QColor AccentLight(0x1c, 0x8b, 0xc6); // hovered checked indicator
const QColor AccentDeep(0x0b, 0x4f, 0x7c);  // logo tile, lower edge
const QColor Line(0xc1, 0xc2, 0xc2);        // frames
const QColor LineLight(0xe4, 0xe6, 0xe5);   // group frames
const QColor Indicator(0x9a, 0xa4, 0xab);   // unchecked indicator frame
const QColor Disabled(0xc9, 0xce, 0xd1);
const QColor DisabledFill(0xf0, 0xf1, 0xf2);
const QColor Muted(0x7b, 0x86, 0x8e); // secondary text

// Every logo text is drawn in this family; main only warns when it is missing, and the drawing
// then falls back to whatever font Qt picks.
QString theFamily = QStringLiteral("DejaVu Sans");
QDir theOutput;
// Set by save on any write failure; main turns it into exit code 1 after all pictures have been
// tried.
bool theFailed = false;

// Premultiplied ARGB is the format QPainter draws into fastest; filling with transparent leaves
// every pixel a drawing does not touch clear in the PNG.
QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Converts to plain (non-premultiplied) ARGB before writing the PNG and creates subfolders such as
// icons/gray first. A failure is reported and recorded, but the remaining pictures are still
// written.
void save(const QImage& image, const QString& name)
{
    const QString path = theOutput.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.convertToFormat(QImage::Format_ARGB32).save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        theFailed = true;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

// The painter lives only inside this call, so painting has ended before the caller passes the
// image on to save.
void draw(QImage& image, const std::function<void(QPainter&)>& body)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    body(painter);
}

// The pixel size is rounded to a whole pixel, hinting is switched off so glyph outlines are not
// snapped to the grid, and letter spacing is set only when it is nonzero.
QFont font(qreal pixelSize, int weight, qreal letterSpacing = 0)
{
    QFont f(theFamily);
    f.setPixelSize(qRound(pixelSize));
    f.setWeight(weight);
    f.setHintingPreference(QFont::PreferNoHinting);
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

// The mark: a rounded blue tile with a 3 x 3 grid of zones, lit like a
// distance map (near zones bright, far ones dim): a multi-zone sensor at a
// glance, still readable at 16 pixels.
void drawMark(QPainter& p, const QRectF& box)
{
    // The tile is the largest square centred in `box`; for the window icon's 240 x 240 box the
    // size is 240 and the corner radius 48.
    const qreal size = std::min(box.width(), box.height());
    const QRectF tile(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
    const qreal radius = size * 0.2;

    QLinearGradient fill(tile.topLeft(), tile.bottomRight());
    fill.setColorAt(0.0, AccentLight);
    fill.setColorAt(0.55, Accent);
    fill.setColorAt(1.0, AccentDeep);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(tile, radius, radius);

    // A faint highlight on the upper half gives the tile some depth.
    QLinearGradient gloss(tile.topLeft(), QPointF(tile.left(), tile.center().y()));
    gloss.setColorAt(0.0, QColor(255, 255, 255, 46));
    gloss.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(gloss);
    p.drawRoundedRect(tile, radius, radius);

    // With size 240 the margin is 45.6, the gap 14.4 and each cell (240 - 91.2 - 28.8) / 3 = 40
    // pixels; at the menu bar's 18 pixels the cells come out at 3 pixels.
    const qreal margin = size * 0.19;
    const qreal gap = size * 0.06;
    const qreal cell = (size - 2 * margin - 2 * gap) / 3;
    const qreal cellRadius = cell * 0.18;
    // Brightness per zone, row by row: an object near the lower left.
    const int alpha[3][3] = {{120, 150, 95}, {200, 235, 140}, {255, 215, 165}};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // Zones are laid out from the tile's top left, one cell plus one gap apart per column
            // and row.
            const QRectF zone(tile.left() + margin + column * (cell + gap), tile.top() + margin + row * (cell + gap),
                              cell, cell);
            p.setBrush(QColor(255, 255, 255, alpha[row][column]));
            p.drawRoundedRect(zone, cellRadius, cellRadius);
        }
    }
}

// Wave fronts of the light pulse, centred on `origin`, opening to the right.
void drawWaves(QPainter& p, const QPointF& origin, qreal firstRadius, qreal step, int count, const QColor& colour,
               qreal width)
{
    // Each ring is `step` wider than the one before and 28% of the base alpha fainter: with base
    // alpha 60 the four rings get 60, 43.2, 26.4 and 9.6. Arc angles are in sixteenths of a
    // degree, so the arc runs from 40 degrees below to 40 degrees above the rightward axis.
    for (int i = 0; i < count; ++i) {
        const qreal r = firstRadius + i * step;
        QColor c = colour;
        c.setAlphaF(colour.alphaF() * (1.0 - 0.28 * i));
        QPen pen(c, width);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(origin.x() - r, origin.y() - r, 2 * r, 2 * r), -40 * 16, 80 * 16);
    }
}

// A 240-pixel mark inside a 256-pixel canvas leaves an 8-pixel transparent border on every side.
void windowIcon()
{
    QImage image = canvas(256, 256);
    draw(image, [](QPainter& p) { drawMark(p, QRectF(8, 8, 240, 240)); });
    save(image, QStringLiteral("icons/kellogo.png"));
}

void infoIcon()
{
    // A circle outline with a dot above a short rounded bar, all in the muted text colour.
    QImage image = canvas(16, 16);
    draw(image, [](QPainter& p) {
        p.setPen(QPen(Muted, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(1.1, 1.1, 13.8, 13.8));
        p.setPen(Qt::NoPen);
        p.setBrush(Muted);
        p.drawEllipse(QRectF(7.0, 3.6, 2.0, 2.0));
        p.drawRoundedRect(QRectF(7.1, 6.6, 1.8, 6.0), 0.6, 0.6);
    });
    save(image, QStringLiteral("icons/gray/info.png"));
}

// The word mark "NIMBUS" (and an optional second word in the accent colour).
qreal drawWordMark(QPainter& p, const QPointF& baseline, qreal height, const QString& second)
{
    const QFont bold = font(height, QFont::Bold, height * 0.06);
    p.setFont(bold);
    p.setPen(Slate);
    const QString first = QStringLiteral("NIMBUS");
    p.drawText(baseline, first);
    qreal x = baseline.x() + QFontMetricsF(bold).horizontalAdvance(first);
    if (!second.isEmpty()) {
        const QFont light = font(height, QFont::Normal, height * 0.06);
        p.setFont(light);
        p.setPen(Accent);
        x += height * 0.3;
        p.drawText(QPointF(x, baseline.y()), second);
        x += QFontMetricsF(light).horizontalAdvance(second);
    }
    return x;
}

void menuBarLogo()
{
    // An 18-pixel mark on the left, and the single word with its baseline at 16 and a pixel size
    // of 13 to the right of it.
    QImage image = canvas(112, 22);
    draw(image, [](QPainter& p) {
        drawMark(p, QRectF(2, 2, 18, 18));
        drawWordMark(p, QPointF(26, 16), 13, QString());
    });
    save(image, QStringLiteral("css/logo.png"));
}

void banner()
{
    // The mark, "NIMBUS EVM" at 26 pixels, and a muted subtitle just below at nearly the same x.
    QImage image = canvas(320, 64);
    draw(image, [](QPainter& p) {
        drawMark(p, QRectF(6, 6, 52, 52));
        drawWordMark(p, QPointF(72, 34), 26, QStringLiteral("EVM"));
        p.setFont(font(11.5, QFont::Normal, 0.4));
        p.setPen(Muted);
        p.drawText(QPointF(73, 53), QStringLiteral("Time-of-flight sensor evaluation"));
    });
    save(image, QStringLiteral("logos/kel_banner.png"));
}

void splash()
{
    const int size = 420;
    QImage image = canvas(size, size);
    // The mark's centre sits at 0.36 × 420 = 151.2 pixels from the top; the shadow, title and
    // subtitle are all placed relative to that height.
    draw(image, [size](QPainter& p) {
        const QRectF all(0, 0, size, size);
        QLinearGradient background(all.topLeft(), all.bottomLeft());
        background.setColorAt(0.0, QColor(0xff, 0xff, 0xff));
        background.setColorAt(1.0, QColor(0xee, 0xf2, 0xf5));
        p.fillRect(all, background);

        // The pulse leaving the sensor, behind everything else.
        drawWaves(p, QPointF(size * 0.5, size * 0.36), 92, 26, 4, QColor(0, 0x75, 0xb0, 60), 3);
        // Mirroring about the vertical centre line maps x = 210 to itself, so the second set of
        // rings shares the origin but opens to the left.
        p.save();
        p.translate(size, 0);
        p.scale(-1, 1);
        drawWaves(p, QPointF(size * 0.5, size * 0.36), 92, 26, 4, QColor(0, 0x75, 0xb0, 60), 3);
        p.restore();

        // A soft shadow under the tile.
        QRadialGradient shadow(QPointF(size * 0.5, size * 0.36 + 70), 80);
        shadow.setColorAt(0.0, QColor(0x2f, 0x3a, 0x42, 60));
        shadow.setColorAt(1.0, QColor(0x2f, 0x3a, 0x42, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        p.drawEllipse(QPointF(size * 0.5, size * 0.36 + 70), 80, 12);

        drawMark(p, QRectF(size * 0.5 - 70, size * 0.36 - 70, 140, 140));

        const QFont title = font(38, QFont::Bold, 2.0);
        const QFont titleLight = font(38, QFont::Normal, 2.0);
        const QString first = QStringLiteral("NIMBUS");
        const QString second = QStringLiteral("EVM");
        const qreal gap = 12;
        // Both words are measured together with the gap so the pair is centred as one line; the
        // baseline ends up at 151.2 + 70 + 68 = 289.2.
        const qreal width =
            QFontMetricsF(title).horizontalAdvance(first) + gap + QFontMetricsF(titleLight).horizontalAdvance(second);
        qreal x = (size - width) / 2;
        const qreal baseline = size * 0.36 + 70 + 68;
        p.setFont(title);
        p.setPen(Slate);
        p.drawText(QPointF(x, baseline), first);
        x += QFontMetricsF(title).horizontalAdvance(first) + gap;
        p.setFont(titleLight);
        p.setPen(Accent);
        p.drawText(QPointF(x, baseline), second);

        p.setFont(font(14, QFont::Normal, 0.3));
        p.setPen(Muted);
        p.drawText(QRectF(0, baseline + 14, size, 22), Qt::AlignHCenter | Qt::AlignTop,
                   QStringLiteral("Evaluation software for multi-zone"));
        p.drawText(QRectF(0, baseline + 34, size, 22), Qt::AlignHCenter | Qt::AlignTop,
                   QStringLiteral("time-of-flight sensors"));

        // A thin accent rule along the bottom and a hairline frame.
        p.fillRect(QRectF(0, size - 6, size, 6), Accent);
        // The half-pixel offset puts the 1-pixel pen on whole pixels along the canvas edge instead
        // of blurring it across two.
        p.setPen(QPen(Line, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(0.5, 0.5, size - 1, size - 1));
    });
    save(image, QStringLiteral("logos/kel_quadr.png"));
}

// Stretched by the style sheet as a border image: the 1-pixel bottom line
// stays, the gradient above it stretches to the bar's height.
void menuBarBackground()
{
    // The gradient fills rows 0 to 28 and the frame line takes row 29, the last row of the
    // 30-pixel canvas.
    QImage image = canvas(8, 30);
    draw(image, [](QPainter& p) {
        QLinearGradient fill(0, 0, 0, 29);
        fill.setColorAt(0.0, QColor(0xff, 0xff, 0xff));
        fill.setColorAt(1.0, QColor(0xf1, 0xf3, 0xf4));
        p.fillRect(QRectF(0, 0, 8, 29), fill);
        p.fillRect(QRectF(0, 29, 8, 1), Line);
    });
    save(image, QStringLiteral("css/menubar.png"));
}

void toolBarBorder()
{
    // Seven white rows over a single row in the group-frame colour.
    QImage image = canvas(8, 8);
    draw(image, [](QPainter& p) {
        p.fillRect(QRectF(0, 0, 8, 7), Qt::white);
        p.fillRect(QRectF(0, 7, 8, 1), LineLight);
    });
    save(image, QStringLiteral("css/toolbar_border_image.png"));
}

// The frame of a tab widget's pane: a 1-pixel line all round and a 3-pixel
// shadow under its top edge. The style sheet cuts it into nine parts
// (3 pixels at the top, 1 elsewhere).
void paneBorder()
{
    // The shadow rows are painted before the frame lines, so the left and right frame pixels of
    // rows 1 and 2 end up in the frame colour.
    const QColor frame(0xac, 0xb2, 0xb7);
    QImage image = canvas(9, 9);
    draw(image, [&frame](QPainter& p) {
        p.fillRect(QRectF(0, 0, 9, 9), Qt::white);
        p.fillRect(QRectF(0, 1, 9, 1), QColor(0xdf, 0xe2, 0xe4));
        p.fillRect(QRectF(0, 2, 9, 1), QColor(0xf2, 0xf3, 0xf4));
        p.fillRect(QRectF(0, 0, 9, 1), frame);
        p.fillRect(QRectF(0, 0, 1, 9), frame);
        p.fillRect(QRectF(8, 0, 1, 9), frame);
        p.fillRect(QRectF(0, 8, 9, 1), frame);
    });
    save(image, QStringLiteral("css/pane_border.png"));
}

// Push buttons: 24 x 24 pictures cut into nine parts by the style sheet
// (4-pixel corners), so they fit any button size.
void button(const QString& name, const QColor& top, const QColor& bottom, const QColor& frame)
{
    // The rectangle is inset by half a pixel and is 23 wide, so the 1-pixel pen stays inside the
    // 24-pixel canvas; the radius of 3 fits within the 4-pixel corners.
    QImage image = canvas(24, 24);
    draw(image, [&](QPainter& p) {
        QLinearGradient fill(0, 0, 0, 24);
        fill.setColorAt(0.0, top);
        fill.setColorAt(1.0, bottom);
        p.setPen(QPen(frame, 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(0.5, 0.5, 23, 23), 3, 3);
    });
    save(image, name);
}

void buttons()
{
    button(QStringLiteral("css/button.png"), QColor(0xfd, 0xfd, 0xfd), QColor(0xee, 0xf0, 0xf1),
           QColor(0xbf, 0xc5, 0xc9));
    // The disabled picture passes the same colour for top and bottom, so its fill is flat.
    button(QStringLiteral("css/button_hover.png"), SlateHover, QColor(0x50, 0x5f, 0x69), QColor(0x4a, 0x58, 0x62));
    button(QStringLiteral("css/button_pressed.png"), SlateDark, QColor(0x3d, 0x4a, 0x53), QColor(0x2f, 0x3a, 0x42));
    button(QStringLiteral("css/button_disabled.png"), DisabledFill, DisabledFill, QColor(0xdc, 0xe0, 0xe2));
}

// A two-stroke tick in the coordinates of the 17 x 17 indicator canvas; round caps and joins
// soften its ends and bend.
void checkMark(QPainter& p, const QColor& colour)
{
    QPainterPath tick;
    tick.moveTo(4.2, 8.9);
    tick.lineTo(7.2, 11.8);
    tick.lineTo(12.9, 5.4);
    QPen pen(colour, 2.0);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
}

// A null `tick` leaves the box empty; otherwise the tick is drawn over the fill in that colour.
void checkBox(const QString& name, const QColor& frame, const QColor& fill, const QColor* tick)
{
    QImage image = canvas(17, 17);
    draw(image, [&](QPainter& p) {
        p.setPen(QPen(frame, 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(1.5, 1.5, 14, 14), 2.5, 2.5);
        if (tick)
            checkMark(p, *tick);
    });
    save(image, name);
}

void checkBoxes()
{
    const QColor white(Qt::white);
    checkBox(QStringLiteral("css/checkbox_unchecked.png"), Indicator, white, nullptr);
    checkBox(QStringLiteral("css/checkbox_unchecked_hover.png"), Accent, white, nullptr);
    checkBox(QStringLiteral("css/checkbox_unchecked_disabled.png"), Disabled, DisabledFill, nullptr);
    checkBox(QStringLiteral("css/checkbox_checked.png"), Accent, Accent, &white);
    checkBox(QStringLiteral("css/checkbox_checked_hover.png"), AccentLight, AccentLight, &white);
    checkBox(QStringLiteral("css/checkbox_checked_disabled.png"), Disabled, Disabled, &white);
}

// The 14-pixel ring and the 7-pixel dot (5 to 12) share the centre 8.5 of the 17-pixel canvas; a
// null `dot` gives an unchecked button.
void radioButton(const QString& name, const QColor& frame, const QColor& fill, const QColor* dot)
{
    QImage image = canvas(17, 17);
    draw(image, [&](QPainter& p) {
        p.setPen(QPen(frame, 1));
        p.setBrush(fill);
        p.drawEllipse(QRectF(1.5, 1.5, 14, 14));
        if (dot) {
            p.setPen(Qt::NoPen);
            p.setBrush(*dot);
            p.drawEllipse(QRectF(5, 5, 7, 7));
        }
    });
    save(image, name);
}

void radioButtons()
{
    const QColor white(Qt::white);
    radioButton(QStringLiteral("css/radio_unchecked.png"), Indicator, white, nullptr);
    radioButton(QStringLiteral("css/radio_unchecked_hover.png"), Accent, white, nullptr);
    radioButton(QStringLiteral("css/radio_unchecked_disabled.png"), Disabled, DisabledFill, nullptr);
    const QColor accent = Accent;
    const QColor disabled = Disabled;
    radioButton(QStringLiteral("css/radio_checked.png"), Accent, white, &accent);
    radioButton(QStringLiteral("css/radio_checked_hover.png"), AccentLight, white, &accent);
    radioButton(QStringLiteral("css/radio_checked_disabled.png"), Disabled, DisabledFill, &disabled);
}

// A small solid triangle pointing up, down, left or right, centred.
void arrow(const QString& name, int width, int height, int direction, const QColor& colour)
{
    // Direction 0 points up, 1 down, 2 left and any other value right. The triangle is 7 pixels
    // across and 3.5 deep around the canvas centre: for an 18 x 7 up arrow the base lies at y 5.25
    // and the tip at 1.75.
    QImage image = canvas(width, height);
    draw(image, [&](QPainter& p) {
        const qreal cx = width / 2.0;
        const qreal cy = height / 2.0;
        const qreal half = 3.5;  // half the base
        const qreal depth = 3.5; // tip to base
        QPolygonF triangle;
        switch (direction) {
        case 0: // up
            triangle << QPointF(cx - half, cy + depth / 2) << QPointF(cx + half, cy + depth / 2)
                     << QPointF(cx, cy - depth / 2);
            break;
        case 1: // down
            triangle << QPointF(cx - half, cy - depth / 2) << QPointF(cx + half, cy - depth / 2)
                     << QPointF(cx, cy + depth / 2);
            break;
        case 2: // left
            triangle << QPointF(cx + depth / 2, cy - half) << QPointF(cx + depth / 2, cy + half)
                     << QPointF(cx - depth / 2, cy);
            break;
        default: // right
            triangle << QPointF(cx - depth / 2, cy - half) << QPointF(cx - depth / 2, cy + half)
                     << QPointF(cx + depth / 2, cy);
            break;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPolygon(triangle);
    });
    save(image, name);
}

void arrows()
{
    // Spin box buttons are 18 x 7 (half a 19-pixel box, less its frame).
    arrow(QStringLiteral("css/spinbox_up.png"), 18, 7, 0, Slate);
    arrow(QStringLiteral("css/spinbox_down.png"), 18, 7, 1, Slate);
    arrow(QStringLiteral("css/spinbox_up_hover.png"), 18, 7, 0, Accent);
    arrow(QStringLiteral("css/spinbox_down_hover.png"), 18, 7, 1, Accent);
    arrow(QStringLiteral("css/spinbox_up_disabled.png"), 18, 7, 0, Disabled);
    arrow(QStringLiteral("css/spinbox_down_disabled.png"), 18, 7, 1, Disabled);
    arrow(QStringLiteral("css/combobox_down.png"), 11, 8, 1, Slate);
    arrow(QStringLiteral("css/combobox_down_disabled.png"), 11, 8, 1, Disabled);
    // Scroll bar step buttons: white arrows on the grey buttons.
    arrow(QStringLiteral("css/scroll_up.png"), 9, 9, 0, Qt::white);
    arrow(QStringLiteral("css/scroll_down.png"), 9, 9, 1, Qt::white);
    arrow(QStringLiteral("css/scroll_left.png"), 9, 9, 2, Qt::white);
    arrow(QStringLiteral("css/scroll_right.png"), 9, 9, 3, Qt::white);
}

void sliderHandle(const QString& name, const QColor& fill, const QColor& frame)
{
    // The 2-pixel pen straddles the ellipse edge, so the drawn ring spans 1 to 16 and stays inside
    // the 17-pixel canvas.
    QImage image = canvas(17, 17);
    draw(image, [&](QPainter& p) {
        p.setPen(QPen(frame, 2));
        p.setBrush(fill);
        p.drawEllipse(QRectF(2, 2, 13, 13));
    });
    save(image, name);
}

void sliderHandles()
{
    sliderHandle(QStringLiteral("css/slider_handle.png"), Qt::white, Accent);
    sliderHandle(QStringLiteral("css/slider_handle_hover.png"), QColor(0xd9, 0xec, 0xf6), Accent);
    sliderHandle(QStringLiteral("css/slider_handle_disabled.png"), DisabledFill, Disabled);
}

} // namespace

int main(int argc, char* argv[])
{
    // The Qt application has to exist before fonts are queried or text is drawn.
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    // Exactly one argument, the output folder, is accepted; anything else prints the usage and
    // exits with 2.
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: nimbus-artwork OUTPUT_FOLDER (kelgui/resources)\n");
        return 2;
    }
    theOutput = QDir(arguments.at(1));
    if (!QFontDatabase().families().contains(theFamily))
        std::fprintf(stderr, "warning: %s is not installed; the logos' texts will differ\n", qPrintable(theFamily));

    // Every picture is drawn even after a failed write, so one run reports all paths that could
    // not be written.
    windowIcon();
    infoIcon();
    menuBarLogo();
    banner();
    splash();
    menuBarBackground();
    toolBarBorder();
    paneBorder();
    buttons();
    checkBoxes();
    radioButtons();
    arrows();
    sliderHandles();
    return theFailed ? 1 : 0;
}
