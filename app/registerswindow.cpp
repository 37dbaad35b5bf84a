// SPDX-License-Identifier: GPL-3.0-or-later
#include "registerswindow.h"

#include "Communication/iregistercommunication.h"
#include "Communication/nodestate.h"
#include "Communication/nodestatemanager.h"
#include "Register/registerbusdescription.h"
#include "Register/registerdescription.h"
#include "Register/registerset.h"
#include "controllogic.h"
#include "controls/controlmanager.h"
#include "controls/fieldcontrolfactory.h"
#include "kelerror.h"
#include "raspistreamcommunicationstack.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using KelCore::Register::RegisterBusDescription;
using KelCore::Register::RegisterDescription;
using KelCore::Register::RegisterSet;
using KelGui::Controls::ControlManager;
using KelGui::Controls::FieldControlFactory;

// A path in the Qt resource system. loadMap compares a file name with this exact string to decide
// whether the label shows the built-in description.
const char* const RegistersWindow::BuiltInMap = ":/registermaps/nimbus-sim.xml";

// The program is a static library: its resources must be pulled in by name.
static void initRegisterMapResources()
{
    Q_INIT_RESOURCE(registermaps);
}

namespace {

// The tree's column indices, used both for the header and for the per-item widgets.
enum Column { NameColumn, AddressColumn, ValueColumn };

QString hexText(uint32_t value)
{
    // Upper-case hex with a lower-case prefix: 42 gives "0x2A" and 255 gives "0xFF".
    return QStringLiteral("0x") + QString::number(value, 16).toUpper();
}

QLineEdit* hexField(uint32_t value, QWidget* parent)
{
    auto* field = new QLineEdit(hexText(value), parent);
    // The validator accepts an optional 0x or 0X followed by 1 to 8 hex digits, such as "0x1f" or
    // "DEADBEEF". A bare "0x" is only intermediate input.
    field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("(0[xX])?[0-9A-Fa-f]{1,8}")), field));
    return field;
}

// The innermost message: the cause, without the chain's wrappers.
QString causeOf(KelError error)
{
    // The loop follows the chain of inner errors to its end, so the status names the underlying
    // failure.
    while (error.hasInnerError())
        error = error.innerError();
    return error.localMessage();
}

// Returns false and leaves *value untouched for empty or non-hex text. For example, "0x1F" loses
// its prefix, parses "1F" and stores 31. The range check keeps the result within 32 bits.
bool parseHex(const QLineEdit* field, uint32_t* value)
{
    bool ok = false;
    QString text = field->text().trimmed();
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text = text.mid(2);
    const qulonglong parsed = text.toULongLong(&ok, 16);
    if (!ok || parsed > 0xFFFFFFFFull)
        return false;
    *value = uint32_t(parsed);
    return true;
}

} // namespace

// The chip check fields start with ControlLogic's defaults. The refresh timer is configured here
// but only runs after channelOpened.
RegistersWindow::RegistersWindow(ControlLogic* logic, QWidget* parent)
    : QWidget(parent, Qt::Window),
      itsLogic(logic),
      itsMapLabel(new QLabel(this)),
      itsCheckAddress(hexField(ControlLogic::IcCheckAddress, this)),
      itsCheckValue(hexField(ControlLogic::IcCheckValue, this)),
      itsCheckMask(hexField(ControlLogic::IcCheckMask, this)),
      itsTree(new QTreeWidget(this)),
      itsStatus(new QLabel(this)),
      itsRefreshTimer(new QTimer(this)),
      itsConnected(false)
{
    initRegisterMapResources();
    setObjectName(QStringLiteral("RegistersWindow"));
    // A tool beside the main window: closing the main window ends the program even while this one shows.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(tr("Registers"));

    auto* mapRow = new QHBoxLayout;
    mapRow->addWidget(new QLabel(tr("Register map:"), this));
    itsMapLabel->setObjectName(QStringLiteral("lbRegisterMap"));
    itsMapLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    mapRow->addWidget(itsMapLabel, 1);
    auto* chooseButton = new QPushButton(tr("Open Map\u2026"), this);
    chooseButton->setObjectName(QStringLiteral("pbOpenRegisterMap"));
    connect(chooseButton, &QPushButton::clicked, this, &RegistersWindow::chooseMap);
    mapRow->addWidget(chooseButton);

    auto* checkRow = new QHBoxLayout;
    checkRow->addWidget(new QLabel(tr("Chip check: register"), this));
    checkRow->addWidget(itsCheckAddress);
    checkRow->addWidget(new QLabel(tr("reads"), this));
    checkRow->addWidget(itsCheckValue);
    checkRow->addWidget(new QLabel(tr("mask"), this));
    checkRow->addWidget(itsCheckMask);
    itsCheckAddress->setObjectName(QStringLiteral("leCheckAddress"));
    itsCheckValue->setObjectName(QStringLiteral("leCheckValue"));
    itsCheckMask->setObjectName(QStringLiteral("leCheckMask"));
    itsCheckAddress->setToolTip(tr("The register read to decide whether the register channel is open"));
    itsCheckValue->setToolTip(tr("The value the chip check register must hold"));
    itsCheckMask->setToolTip(tr("The bits of the chip check register that are compared"));
    auto* applyButton = new QPushButton(tr("Apply"), this);
    applyButton->setObjectName(QStringLiteral("pbApplyCheck"));
    connect(applyButton, &QPushButton::clicked, this, &RegistersWindow::applyIcCheck);
    checkRow->addWidget(applyButton);
    checkRow->addStretch(1);

    itsTree->setObjectName(QStringLiteral("twRegisters"));
    itsTree->setColumnCount(3);
    itsTree->setHeaderLabels({tr("Register"), tr("Address / bits"), tr("Value")});
    itsTree->header()->setSectionResizeMode(NameColumn, QHeaderView::ResizeToContents);
    itsTree->header()->setSectionResizeMode(AddressColumn, QHeaderView::ResizeToContents);
    itsTree->setSelectionMode(QAbstractItemView::NoSelection);
    itsStatus->setObjectName(QStringLiteral("lbRegisterStatus"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(mapRow);
    layout->addLayout(checkRow);
    layout->addWidget(itsTree, 1);
    layout->addWidget(itsStatus);
    resize(640, 600);

    itsRefreshTimer->setInterval(RefreshIntervalMs);
    connect(itsRefreshTimer, &QTimer::timeout, this, &RegistersWindow::refresh);
    // No map is loaded at construction, so the window starts with the matching status.
    showStatus(tr("No register map."));
}

RegistersWindow::~RegistersWindow()
{
    uninstall();
}

bool RegistersWindow::loadMap(const QString& fileName)
{
    QFile file(fileName);
    // The size is checked before open. A file that does not exist reports size 0, passes this
    // check, and is caught by open below.
    if (QFileInfo(fileName).size() > MaxMapFileBytes) {
        showStatus(tr("%1 is too large for a register map.").arg(fileName));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        showStatus(tr("Could not open %1: %2").arg(fileName, file.errorString()));
        return false;
    }
    // The new map is parsed into its own object, so a failed parse leaves the installed map, its
    // controls and the label as they were.
    auto set = std::make_unique<RegisterSet>();
    if (!set->loadDescriptionsFromXml(file.readAll(), true, fileName)) {
        showStatus(tr("%1 is no usable register map: %2").arg(fileName, causeOf(set->error())));
        return false;
    }
    // The old controls and map go before the new map comes in.
    uninstall();
    itsSet = std::move(set);
    itsMapFileName = fileName;
    // The built-in resource path is shown as a description; any other path is shown with the
    // platform's separators.
    itsMapLabel->setText(fileName == QLatin1String(BuiltInMap) ? tr("built-in map of the simulated sensor")
                                                               : QDir::toNativeSeparators(fileName));
    // The controls are built before install because install may call channelOpened at once, which
    // connects and reads them.
    buildControls();
    install();
    return true;
}

void RegistersWindow::buildControls()
{
    itsTree->clear();
    // Only real and virtual registers get a row.
    for (RegisterDescription* reg :
         itsSet->descriptions(RegisterDescription::RealRegister | RegisterDescription::VirtualRegister)) {
        auto* item = new QTreeWidgetItem(itsTree, {reg->name(), reg->address()});
        item->setToolTip(NameColumn, reg->toolTip());
        // A virtual register gets one control on its own row and no child rows, so the bus loop is
        // skipped.
        if (reg->registerType() == RegisterDescription::VirtualRegister) {
            // One number to its user, however many registers it spans.
            if (QWidget* control = FieldControlFactory::createRegisterControl(reg, itsTree))
                itsTree->setItemWidget(item, ValueColumn, control);
            continue;
        }
        for (RegisterBusDescription* bus : reg->busDescriptions()) {
            QWidget* control = FieldControlFactory::createControl(reg, bus, itsTree);
            if (!control)
                continue; // unused bits
            const int lsb = bus->lsb();
            const int width = bus->bitWidth();
            // The range runs from MSB down to LSB. For lsb 4 and width 3 the text is "6..4"; for
            // width 1 and lsb 4 it is just "4".
            const QString bits =
                width == 1 ? QString::number(lsb) : QStringLiteral("%1..%2").arg(lsb + width - 1).arg(lsb);
            // A bit group without a name takes its register's name.
            const QString name = bus->name().isEmpty() ? reg->name() : bus->name();
            // A register of one unnamed group: the register's tool tip says what it is.
            if (control->toolTip().isEmpty())
                control->setToolTip(reg->toolTip());
            auto* child = new QTreeWidgetItem(item, {name, bits});
            child->setToolTip(NameColumn, control->toolTip());
            itsTree->setItemWidget(child, ValueColumn, control);
        }
    }
    itsTree->expandAll();
}

void RegistersWindow::install()
{
    // Without a map there is nothing to install; applyIcCheck then does nothing.
    if (!itsSet)
        return;
    uint32_t address = 0;
    uint32_t value = 0;
    uint32_t mask = 0;
    // When a field is invalid, the set stays loaded in the window but is not handed to the control
    // logic.
    if (!readIcCheck(&address, &value, &mask)) {
        showStatus(tr("The chip check needs hexadecimal numbers of up to 8 digits."));
        return;
    }
    itsLogic->installRegisterSet(itsSet.get(), address, value, mask);
    // A channel that is open already (another map, the same chip) opens no
    // more; connect at once.
    KelCore::Communication::NodeStateManager* manager =
        itsLogic->stateManager(QString::fromLatin1(KelRasPi::RasPiStreamCommunicationStack::IcComCoreNode));
    // The manager can be null; that case is treated like a closed channel.
    if (manager && manager->lastState() == KelCore::Communication::NodeState::Open)
        channelOpened();
    else
        channelClosed();
}

void RegistersWindow::uninstall()
{
    // The timer is stopped and the flag cleared first, so no refresh reads controls while they are
    // being torn down.
    itsRefreshTimer->stop();
    itsConnected = false;
    // The control logic is told to drop the set only when one is held.
    if (itsSet)
        itsLogic->removeRegisterSet();
    // The controls' links point into the set: they go first.
    itsTree->clear();
    itsSet.reset();
    itsMapFileName.clear();
    itsMapLabel->clear();
}

bool RegistersWindow::readIcCheck(uint32_t* address, uint32_t* value, uint32_t* mask)
{
    // The && chain stops at the first invalid field, so outputs for earlier fields may already be
    // written when it returns false.
    return parseHex(itsCheckAddress, address) && parseHex(itsCheckValue, value) && parseHex(itsCheckMask, mask);
}

void RegistersWindow::applyIcCheck()
{
    // Installs the current map again with the values now in the fields; with no map loaded,
    // install returns at once.
    install();
}

void RegistersWindow::chooseMap()
{
    const QString fileName = QFileDialog::getOpenFileName(this, tr("Open Register Map"), QString(),
                                                          tr("Register maps (*.xml);;All files (*)"));
    // A cancelled dialog returns an empty name, which leaves the current map in place.
    if (!fileName.isEmpty())
        loadMap(fileName);
}

void RegistersWindow::channelOpened()
{
    KelCore::Communication::IRegisterCommunication* communication = itsLogic->registerCommunication();
    // Without a map or a register communication, the controls stay unconnected and itsConnected
    // stays false.
    if (!itsSet || !communication)
        return;
    ControlManager::instance()->setRegisterCommunication(communication, this);
    itsConnected = true;
    // The first read happens immediately, so values appear without waiting a whole
    // RefreshIntervalMs.
    refresh();
    itsRefreshTimer->start();
}

void RegistersWindow::channelClosed()
{
    // The supervision has released the controls already.
    itsRefreshTimer->stop();
    itsConnected = false;
    showStatus(itsSet ? tr("Register channel closed: the chip check does not pass (module absent or another chip).")
                      : tr("No register map."));
}

void RegistersWindow::refresh()
{
    // Returns early unless channelOpened has connected the controls; after channelClosed or
    // uninstall, no read is attempted.
    if (!itsConnected)
        return;
    // When refreshControls fails, the status shows the innermost error of the register
    // communication.
    if (ControlManager::instance()->refreshControls(this))
        showStatus(tr("Register channel open."));
    else
        showStatus(tr("Reading the registers failed: %1").arg(causeOf(itsLogic->registerCommunication()->error())));
}

QWidget* RegistersWindow::control(const QString& objectName) const
{
    // findChild searches every descendant of the tree, so controls placed in its cells are found
    // by object name.
    return itsTree->findChild<QWidget*>(objectName);
}

QWidget* RegistersWindow::controlOf(const QString& registerName, const QString& fieldName) const
{
    // Only top-level rows are searched, and the first row with a matching register name decides
    // the result.
    for (int i = 0; i < itsTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = itsTree->topLevelItem(i);
        if (item->text(NameColumn) != registerName)
            continue;
        // A virtual register's control sits on the register row itself.
        if (fieldName.isEmpty() && itsTree->itemWidget(item, ValueColumn))
            return itsTree->itemWidget(item, ValueColumn);
        for (int j = 0; j < item->childCount(); ++j) {
            QTreeWidgetItem* child = item->child(j);
            // With an empty field name, the first bit group's control is returned.
            if (fieldName.isEmpty() || child->text(NameColumn) == fieldName)
                return itsTree->itemWidget(child, ValueColumn);
        }
    }
    return nullptr;
}

QString RegistersWindow::statusText() const
{
    return itsStatus->text();
}

void RegistersWindow::showStatus(const QString& text)
{
    itsStatus->setText(text);
}

void RegistersWindow::closeEvent(QCloseEvent* event)
{
    // Closing takes the map out of the stack, so a reopened window starts with no map.
    uninstall();
    event->accept();
}
