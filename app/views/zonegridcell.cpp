// SPDX-License-Identifier: GPL-3.0-or-later
#include "zonegridcell.h"

#include <QPainter>

namespace {

constexpr int BorderWidth = 1;
// Placed as a label places it: centred both ways, wrapped at the line breaks.
constexpr int TextFlags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap;

} // namespace

ZoneGridCell::ZoneGridCell(QWidget* parent)
    : QWidget(parent)
{
    // Every pixel is painted here; nothing needs to be cleared first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ZoneGridCell::setText(const QString& text)
{
    if (text == itsText)
        return;
    itsText = text;
    update();
}

void ZoneGridCell::setLook(const Look& look)
{
    if (look == itsLook)
        return;
    itsLook = look;
    update();
}

QSize ZoneGridCell::sizeHint() const
{
    // Room for the two lines of a zone's nearest object and the border; the
    // grid's share of the page is normally larger.
    const QFontMetrics metrics = fontMetrics();
    const QSize text(metrics.horizontalAdvance(QStringLiteral("D1:00000")), 2 * metrics.lineSpacing());
    return text + QSize(2 * BorderWidth, 2 * BorderWidth);
}

QSize ZoneGridCell::minimumSizeHint() const
{
    return sizeHint();
}

void ZoneGridCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = rect();
    painter.fillRect(area, itsLook.background);
    // The border covers the outermost pixels, as a style sheet border does.
    painter.fillRect(QRect(area.left(), area.top(), area.width(), BorderWidth), itsLook.border);
    painter.fillRect(QRect(area.left(), area.bottom() + 1 - BorderWidth, area.width(), BorderWidth), itsLook.border);
    painter.fillRect(QRect(area.left(), area.top(), BorderWidth, area.height()), itsLook.border);
    painter.fillRect(QRect(area.right() + 1 - BorderWidth, area.top(), BorderWidth, area.height()), itsLook.border);
    painter.setPen(itsLook.text);
    painter.drawText(area.adjusted(BorderWidth, BorderWidth, -BorderWidth, -BorderWidth), TextFlags, itsText);
}
