// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_WIDGETLINKING_SLIDERVALUEMAPPER_H
#define KELGUI_WIDGETLINKING_SLIDERVALUEMAPPER_H

#include "ivaluemapper.h"

#include <QObject>
#include <QPointer>
#include <QSlider>
#include <QTimer>

namespace KelGui {
namespace WidgetLinking {

class WidgetLinker;

// A slider whose position is the raw value, or the index of the linker's
// value ranges. Moving it shows the value in the other linked widgets at
// once but writes it sparingly: while the user drags, at most once per
// tracking period (with tracking on) and once more on release; a keyboard
// or wheel step after the release time without further change. A device
// value never moves the slider under the user's hand.
class SliderValueMapper : public QObject, public IValueMapper
{
    Q_OBJECT
    Q_INTERFACES(KelGui::WidgetLinking::IValueMapper)

public:
    SliderValueMapper(QSlider* widget, WidgetLinker* widgetLinker);
    ~SliderValueMapper() override;

    QObject* widget() override;
    void setValue(int raw) override;
    void updateRange() override;

    void setReleaseTime(int ms);
    int releaseTime() const;
    void setTrackingTime(int ms);
    int trackingTime() const;
    void setTracking(bool tracking);
    bool tracking() const;

public slots:
    void onSliderValueChanged(int value);
    void onSliderSliderPressed();
    void onSliderSliderReleased();
    void onReleaseTimerElapsed();
    void onTrackingTimerElapsed();

private:
    bool rawFromPosition(int* raw);
    void preview();
    void commit();

    QPointer<QSlider> itsWidget;
    WidgetLinker* itsLinker;
    QTimer itsReleaseTimer;
    QTimer itsTrackingTimer;
    bool itsPressed;
    bool itsCommitPending;
    bool itsTracking;
};

} // namespace WidgetLinking
} // namespace KelGui

#endif
