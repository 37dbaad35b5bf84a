// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef ZONEGRIDCELL_H
#define ZONEGRIDCELL_H

#include <QColor>
#include <QString>
#include <QWidget>

// One zone of the 2D grid: a few lines of text, centred, on a background
// framed by a one-pixel border. It paints itself: the grid changes colours on
// every frame, and a style sheet per cell would have Qt parse and apply it
// again each time (the cost of the 2D tab was mostly that). Its size does not
// follow its text, so a new frame repaints the cells without laying the grid
// out again.
class ZoneGridCell : public QWidget
{
    Q_OBJECT

public:
    struct Look
    {
        QColor border;
        QColor text;
        QColor background;

        bool operator==(const Look& other) const
        {
            return border == other.border && text == other.text && background == other.background;
        }
        bool operator!=(const Look& other) const { return !(*this == other); }
    };

    explicit ZoneGridCell(QWidget* parent = nullptr);

    // Both repaint the cell only when they change something.
    void setText(const QString& text);
    QString text() const { return itsText; }
    void setLook(const Look& look);
    Look look() const { return itsLook; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString itsText;
    Look itsLook;
};

#endif // ZONEGRIDCELL_H
