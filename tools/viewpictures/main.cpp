// SPDX-License-Identifier: GPL-3.0-or-later
// nimbus-view-pictures: renders every view with a typical frame of the
// simulated sensor into PNG files, for the documentation.
//
//   nimbus-view-pictures [output-folder]     (default: docs/images)
//
// The 3D view needs an X display with OpenGL (e.g. run under xvfb-run).

#include "controls/kelled.h"
#include "controls/kelstatusfield.h"
#include "devicestatusbar.h"
#include "distanceplot3d.h"
#include "gethistogramcommand.h"
#include "getresultscommand.h"
#include "logwindow.h"
#include "openglcheck.h"
#include "qdistancebars.h"
#include "qhistogrammatrix.h"
#include "qhistogramplot.h"
#include "settargetconfigurationcommand.h"
#include "simulatedsensor.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextStream>

#include <cstdio>

namespace {

// The zone grid is 4 by 4. It sets the sensor's zone mode, the grid that the results and views
// use, and the 16 histogram channels read below.
constexpr uint8_t theZoneColumns = 4;
constexpr uint8_t theZoneRows = 4;
constexpr uint8_t theSpadMap = 7;
// Every rendered view and the 3D image use this size. Only the status bar, LED and log pictures
// take their own sizes.
const QSize thePictureSize(800, 500);

// Talks to the simulated sensor in-process, the way the command stream would.
class SensorLink
{
public:
    // The sensor gets a fixed seed and a clock that reads itsNow. Repeated runs can then produce
    // the same frame, and simulated time moves only when advance is called.
    SensorLink()
        : itsSensor('c', QStringLiteral("NIMBUS-DOC-0001"))
    {
        itsSensor.setSeed(7);
        itsSensor.setClock([this] { return itsNow; });
    }

    void advance(qint64 milliseconds) { itsNow += milliseconds; }

    // A request of requestSize zero bytes is sent without serializing the command. A non-zero
    // status from handle counts as a refusal. An empty answer is a success with nothing to
    // deserialize, which is what the configuration call with answerLimit 0 relies on.
    bool execute(KelCore::Communication::SerializableComObject& command, unsigned char protocol,
                 unsigned int requestSize, unsigned int answerLimit)
    {
        QByteArray request(int(requestSize), '\0');
        if (requestSize > 0 && !command.serialize(reinterpret_cast<unsigned char*>(request.data()), requestSize))
            return false;
        QByteArray answer;
        if (itsSensor.handle(protocol, request, answerLimit, false, answer) != 0)
            return false;
        if (answer.isEmpty())
            return true;
        return command.deserialize(reinterpret_cast<unsigned char*>(answer.data()),
                                   static_cast<unsigned int>(answer.size()));
    }

private:
    EvmSim::SimulatedSensor itsSensor;
    // Simulated time starts at 1000 ms. After the advance in main, the results are read at 1500
    // ms.
    qint64 itsNow = 1000;
};

// Success prints the written path on stdout and failure prints it on stderr. The caller folds the
// result into the exit status, so one failed file does not stop the others.
bool save(const QImage& image, const QDir& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    if (!image.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// The widget is shown and pending events are processed before grab. This lets its layout and first
// paint happen, so the picture is not empty or unsized.
QImage widgetPicture(QWidget& widget)
{
    widget.show();
    QApplication::processEvents();
    return widget.grab().toImage();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/images"));
    // mkpath also creates missing parent folders and succeeds when the folder already exists.
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder.path()));
        return 1;
    }

    SensorLink link;
    // The zone mode must be set before results are read. Otherwise the sensor would not answer
    // with the 4 by 4 grid the views expect.
    SetTargetConfigurationCommand configuration(true, 1, 550, 6, theZoneRows, theZoneColumns, theSpadMap, false, false);
    if (!link.execute(configuration, SetTargetConfigurationCommand::Protocol,
                      SetTargetConfigurationCommand::RequestSize, 0)) {
        std::fprintf(stderr, "the simulated sensor refused the zone mode\n");
        return 1;
    }

    GetResultsCommand results;
    results.setZoneColumns(theZoneColumns);
    results.setZoneRows(theZoneRows);
    // Simulated time moves 500 ms past the configuration before the results are requested.
    link.advance(500);
    results.resetResults();
    if (!link.execute(results, GetResultsCommand::Protocol, 0, GetResultsCommand::MaxPayload)
        || !results.isResultValid()) {
        std::fprintf(stderr, "no measurement from the simulated sensor\n");
        return 1;
    }

    bool ok = true;

    QDistanceBars bars;
    bars.showResults(results);
    ok &= save(bars.toPixmap(thePictureSize.width(), thePictureSize.height()).toImage(), folder,
               QStringLiteral("distance-bars.png"));

    QHistogramPlot plot;
    QHistogramMatrix matrix;
    GetHistogramCommand histogram;
    // One histogram command is shared by the plot and the matrix through a pointer. Each pass of
    // the loop refills it for the next channel, 0 to 15, and both views take that channel's data
    // from it in showHistogram. A channel whose execute fails is skipped without an error.
    plot.setHistogramCommand(&histogram);
    matrix.setHistogramCommand(&histogram);
    plot.setColourColumns(theZoneColumns);
    matrix.setGrid(theZoneColumns, theZoneRows, false);
    plot.hideHistograms();
    matrix.hideHistograms();
    for (uint8_t channel = 0; channel < theZoneColumns * theZoneRows; ++channel) {
        histogram.setup(GetHistogramCommand::LongRange, channel, theZoneColumns);
        if (link.execute(histogram, GetHistogramCommand::Protocol, GetHistogramCommand::RequestSize,
                         GetHistogramCommand::MaxPayload)) {
            plot.showHistogram();
            matrix.showHistogram();
        }
    }
    // The axes are rescaled once, after all channels are loaded, so the scale fits every curve
    // shown.
    plot.rescaleAxes(false);
    for (int cell = 0; cell < matrix.cellCount(); ++cell)
        matrix.liveGraph(cell)->rescaleAxes(false);
    ok &= save(plot.toPixmap(thePictureSize.width(), thePictureSize.height()).toImage(), folder,
               QStringLiteral("histogram-plot.png"));
    ok &= save(matrix.toPixmap(thePictureSize.width(), thePictureSize.height()).toImage(), folder,
               QStringLiteral("histogram-matrix.png"));

    // Without OpenGL the 3D picture is only reported and skipped. ok is left unchanged, so the
    // exit status can still be 0.
    if (OpenGlCheck::isAvailable()) {
        DistancePlot3D view;
        view.setZoneGrid(theZoneColumns, theZoneRows);
        view.showResults(results);
        view.setShowObjectCentre(true);
        // Let the smoothed centre settle on the detections.
        for (int frame = 0; frame < 40; ++frame)
            view.redraw();
        ok &= save(view.renderToImage(4, thePictureSize), folder, QStringLiteral("distance-3d.png"));
    } else {
        std::fprintf(stderr, "%s The 3D picture is skipped.\n", qPrintable(OpenGlCheck::failureMessage()));
    }

    DeviceStatusBar statusBar;
    // Assigning replaces the field's states with a single one, so state index 0 selects it.
    statusBar.controlHidField()->states() = {KelStatusField::makeState(KelStatusField::Green, "open")};
    statusBar.controlHidField()->setShowText(false);
    statusBar.controlHidField()->setState(0);
    statusBar.moduleHidField()->setShowText(false);
    statusBar.moduleHidField()->states() = {KelStatusField::makeState(KelStatusField::Red, "closed")};
    statusBar.moduleHidField()->setState(0);
    // These three states are appended to any the field already holds. Index 3 therefore means
    // NimbusC only if exactly one state comes before them.
    statusBar.deviceTypeField()->states() << KelStatusField::makeState(KelStatusField::Green, "NimbusA")
                                          << KelStatusField::makeState(KelStatusField::Green, "NimbusB")
                                          << KelStatusField::makeState(KelStatusField::Green, "NimbusC");
    statusBar.deviceTypeField()->setState(3);
    statusBar.setUpLinkHealth(3000, 60000);
    statusBar.showLinkHealth(29.9, 12.4, 0);
    statusBar.resize(840, 20);
    ok &= save(widgetPicture(statusBar), folder, QStringLiteral("device-status-bar.png"));

    QWidget leds;
    // The layout and both LEDs are parented to leds, which deletes them when it goes out of scope.
    auto* ledLayout = new QHBoxLayout(&leds);
    auto* off = new KelGui::Controls::KelLed(&leds);
    off->setText(QStringLiteral("Not calibrated"));
    auto* on = new KelGui::Controls::KelLed(&leds);
    on->setText(QStringLiteral("Calibrated"));
    on->setChecked(true);
    ledLayout->addWidget(off);
    ledLayout->addWidget(on);
    ok &= save(widgetPicture(leds), folder, QStringLiteral("led-indicator.png"));

    LogWindow log;
    log.resize(600, 240);
    log.appendMessage(QStringLiteral("#ERR;Get results. COM stream not open."));
    log.appendMessage(QStringLiteral("Checking the product page for newer EVM software."));
    ok &= save(widgetPicture(log), folder, QStringLiteral("log-window.png"));

    // The exit status is 1 if any picture could not be written and 0 otherwise. Early failures of
    // the sensor setup also return 1.
    return ok ? 0 : 1;
}
