// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef REGISTERSWINDOW_H
#define REGISTERSWINDOW_H

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

class ControlLogic;
class QLabel;
class QLineEdit;
class QTimer;
class QTreeWidget;

namespace KelCore {
namespace Register {
class RegisterSet;
}
} // namespace KelCore

// The sensor's registers by name, live. The window loads a register map (the
// simulated sensor's, built in, or a file the user picks), lists its
// registers with their bit groups, each with a register-linked control (a
// check box for one bit, a spin box for more; a virtual register as one
// number), and installs the map and the chip check in the stack. The
// register channel then opens through the control logic's supervision, which
// tells the window (channelOpened) so that it connects the controls; the
// supervision releases them again when the channel closes (an unplug).
// While connected, the controls are read every RefreshIntervalMs.
//
// Closing the window takes the map out of the stack again: the program
// returns to having no register channel.
class RegistersWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int RefreshIntervalMs = 1000;
    // Larger files are refused before they are read: no register map is that big.
    static constexpr qint64 MaxMapFileBytes = 16 * 1024 * 1024;
    static const char* const BuiltInMap;

    explicit RegistersWindow(ControlLogic* logic, QWidget* parent = nullptr);
    ~RegistersWindow() override;

    // Reads the map, builds its controls and installs it with the chip check
    // of the fields. False, with the reason shown and the previous map kept,
    // when the file cannot be read or is no register map.
    bool loadMap(const QString& fileName);
    QString mapFileName() const { return itsMapFileName; }
    // The installed map, or null.
    KelCore::Register::RegisterSet* registerSet() const { return itsSet.get(); }
    // Takes the map out of the stack and removes the controls.
    void uninstall();

    // The control of a bit group ("<address>_<lsb>") or of a whole virtual
    // register (its address); null when there is none.
    QWidget* control(const QString& objectName) const;
    // The same by the names the window shows: a register's, and one of its
    // bit groups' (empty: the register's only or first one).
    QWidget* controlOf(const QString& registerName, const QString& fieldName = QString()) const;
    bool isConnected() const { return itsConnected; }
    QString statusText() const;

public slots:
    // The register channel opened / closed (from the control logic's delegates).
    void channelOpened();
    void channelClosed();
    // Reads every connected control's register and shows it.
    void refresh();
    // The buttons: pick a map file, apply the chip check fields.
    void chooseMap();
    void applyIcCheck();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void install();
    bool readIcCheck(uint32_t* address, uint32_t* value, uint32_t* mask);
    void showStatus(const QString& text);

    ControlLogic* itsLogic;
    std::unique_ptr<KelCore::Register::RegisterSet> itsSet;
    QString itsMapFileName;
    QLabel* itsMapLabel;
    QLineEdit* itsCheckAddress;
    QLineEdit* itsCheckValue;
    QLineEdit* itsCheckMask;
    QTreeWidget* itsTree;
    QLabel* itsStatus;
    QTimer* itsRefreshTimer;
    bool itsConnected;
};

#endif // REGISTERSWINDOW_H
