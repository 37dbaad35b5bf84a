#ifndef KELGUI_CONTROLS_KELLED_H
#define KELGUI_CONTROLS_KELLED_H

#include <QCheckBox>

namespace KelGui {
namespace Controls {

// A check box drawn as a light-emitting diode. Only the program switches it;
// mouse and keyboard input is swallowed so a user cannot fake a state.
class KelLed : public QCheckBox
{
    Q_OBJECT
    Q_PROPERTY(bool Invert READ invert WRITE setInvert)

public:
    explicit KelLed(QWidget* parent = nullptr);

    bool invert() const;
    void setInvert(bool invert);

    bool ignoresUserInput() const;

    // The LED pictures live in this static library's resources; they must be
    // registered before a style sheet can refer to them.
    static void initResources();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    bool itsIgnoreUserInput;
    bool itsInvert;
};

} // namespace Controls
} // namespace KelGui

#endif
