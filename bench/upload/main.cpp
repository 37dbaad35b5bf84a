// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the time of a 1 MiB archive upload (0x40 packets on the control
// interface) to the simulated module (nimbus-evm-sim, started here as a child
// process), divided by the link time the simulator models for it: per packet
// (request packets + one answer packet) x the packet interval. The ratio is
// the overhead the program adds on top of the USB link; goal <= 1.05. The
// stored copy is compared with the file, so a fast but wrong upload fails.
//
// The upload runs twice: packet by packet in one loop (the transfer alone),
// then as the program's upload page sends it, one packet per turn of the
// event loop (UploadFileJob), with a 33 ms timer ticking beside it as the
// measurement timer does. Both ratios must meet the goal.
//
// Usage: bench_upload [packet interval in us, default 1000] [size in bytes, default 1048576]
// Exit code: 0 goal met, 1 failure, 2 bad arguments, 3 goal missed.

#include "Commands/uploadfilecomobject.h"
#include "Commands/uploadfilejob.h"
#include "Commands/uploadfiletransfer.h"
#include "Communication/comstream.h"
#include "evmsimprocess.h"
#include "evmusbids.h"
#include "hidcomdriver.h"
#include "kelhidpacketformatter.h"
#include "pseudorandombytes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

using KelCore::Communication::ComStream;
using KelRasPi::Commands::UploadFileComObject;
using KelRasPi::Commands::UploadFileJob;
using KelRasPi::Commands::UploadFileTransfer;
using namespace KelHid;

namespace {

constexpr int FrameHeader = 5;
constexpr int PacketPayload = 61;
constexpr double Goal = 1.05;
const QString Target = QStringLiteral("/home/kel/KEL_INSTALL.zip");

struct ControlChannel
{
    KelHIDPacketFormatter formatter;
    HidComDriver driver;
    ComStream stream;

    explicit ControlChannel(const QString& serial)
        : driver(description(serial)),
          stream(&driver, ComStream::theImmediateFlushPolicy)
    {
        driver.setPacketFormatter(&formatter);
    }
    static HidComDeviceInfo description(const QString& serial)
    {
        HidComDeviceInfo info(EVM_USB_VENDOR_ID, EVM_USB_PRODUCT_ID);
        info.setInterfaceNumber(EVM_CONTROL_INTERFACE);
        info.setSerialNr(serial.toStdWString().c_str());
        return info;
    }
};

int packetsFor(int frameBytes)
{
    return (frameBytes + PacketPayload - 1) / PacketPayload;
}

// HID packets the link carries for each upload packet: its frame's request
// packets and one answer packet (a five-byte status frame).
std::vector<long long> linkPacketsPerUpload(const QString& path)
{
    std::vector<long long> counts;
    QList<UploadFileComObject*> packets;
    if (!UploadFileComObject::createObjects(path, Target, &packets))
        return counts;
    for (UploadFileComObject* packet : qAsConst(packets))
        counts.push_back(packetsFor(FrameHeader + int(packet->serializeSize())) + 1);
    UploadFileComObject::checkObjects(&packets);
    return counts;
}

// Compares and removes the stored copy, so that the next upload is checked on its own.
bool storedCopyMatches(const QString& uploads, const QByteArray& content)
{
    QFile stored(uploads + QStringLiteral("/KEL_INSTALL.zip"));
    const bool same = stored.open(QIODevice::ReadOnly) && stored.readAll() == content;
    stored.remove();
    return same;
}

int fail(const char* what, const QString& detail = QString())
{
    std::fprintf(stderr, "bench_upload: %s\n", what);
    if (!detail.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(detail));
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const int intervalUs = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int size = argc > 2 ? std::atoi(argv[2]) : 1 << 20;
    if (intervalUs <= 0 || size < 0) {
        std::fprintf(stderr, "usage: bench_upload [packet interval in us > 0] [size in bytes >= 0]\n");
        return 2;
    }

    QTemporaryDir dir;
    if (!dir.isValid())
        return fail("no temporary directory");
    const QString path = dir.filePath(QStringLiteral("archive.zip"));
    const QByteArray content = pseudoRandomBytes(size, 1);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return fail("cannot write the archive");
    }
    const QString uploads = dir.filePath(QStringLiteral("uploads"));
    const QString serial = EvmSimProcess::uniqueSerial("bench");
    EvmSimProcess sim(QStringLiteral(NIMBUS_EVM_SIM_PATH));
    if (!sim.start({QStringLiteral("--serial"), serial, QStringLiteral("--packet-interval-us"),
                    QString::number(intervalUs), QStringLiteral("--upload-dir"), uploads}))
        return fail("the simulator did not start");

    ControlChannel channel(serial);
    if (!channel.stream.open())
        return fail("cannot open the control interface", channel.stream.error().message());

    const std::vector<long long> packetLinkPackets = linkPacketsPerUpload(path);
    UploadFileTransfer upload;
    if (!upload.prepare(path, Target))
        return fail("cannot cut the archive into packets", upload.detail());
    if (packetLinkPackets.size() != size_t(upload.packetCount()))
        return fail("the packet count differs between two cuts");
    // Each packet's exchange is timed as well: the median shows the steady
    // cost apart from the scheduling delays of a busy machine.
    std::vector<double> excessUs;
    excessUs.reserve(size_t(upload.packetCount()));
    QElapsedTimer clock;
    clock.start();
    while (upload.hasNext()) {
        const int index = upload.packetsDone();
        const qint64 start = clock.nsecsElapsed();
        if (!upload.sendNext(&channel.stream))
            break;
        const double us = (clock.nsecsElapsed() - start) / 1e3;
        excessUs.push_back(us - double(packetLinkPackets.at(size_t(index))) * intervalUs);
    }
    const bool ok = upload.finish();
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (!ok)
        return fail("the upload failed", upload.error() + QLatin1Char(' ') + upload.detail());

    if (!storedCopyMatches(uploads, content))
        return fail("the stored copy differs from the archive");

    const long long packets = std::accumulate(packetLinkPackets.cbegin(), packetLinkPackets.cend(), 0LL);
    const double modelled = double(packets) * intervalUs / 1e6;
    const double ratio = seconds / modelled;
    std::sort(excessUs.begin(), excessUs.end());
    std::printf("upload of %d bytes (%d upload packets) at %d us/packet: %.3f s, %.1f KiB/s, modelled link time "
                "%.3f s (%lld HID packets), ratio %.3f (goal <= %.2f) %s\n",
                size, upload.packetCount(), intervalUs, seconds, size / 1024.0 / seconds, modelled, packets, ratio,
                Goal, ratio <= Goal ? "MET" : "MISSED");
    std::printf("time per upload packet beyond its modelled link time: median %.0f us, 90th percentile %.0f us, "
                "largest %.0f us\n",
                excessUs[excessUs.size() / 2], excessUs[excessUs.size() * 9 / 10], excessUs.back());

    // The page's way: one packet per turn of the event loop, a 33 ms timer beside it.
    UploadFileJob job([&channel] { return &channel.stream; });
    QEventLoop loop;
    bool pacedOk = false;
    QObject::connect(&job, &UploadFileJob::finished, &loop, [&](bool ok) {
        pacedOk = ok;
        loop.quit();
    });
    QTimer measurementTimer;
    int ticks = 0;
    QObject::connect(&measurementTimer, &QTimer::timeout, [&ticks] { ++ticks; });
    measurementTimer.start(33);
    clock.restart();
    if (!job.start(path, Target))
        return fail("the paced upload did not start", job.error() + QLatin1Char(' ') + job.detail());
    loop.exec();
    const double pacedSeconds = clock.nsecsElapsed() / 1e9;
    measurementTimer.stop();
    if (!pacedOk)
        return fail("the paced upload failed", job.error() + QLatin1Char(' ') + job.detail());
    if (!storedCopyMatches(uploads, content))
        return fail("the stored copy of the paced upload differs from the archive");
    const double pacedRatio = pacedSeconds / modelled;
    // The timer's ticks show that the loop ran during the upload.
    std::printf("the same from the event loop, one packet per turn (the upload page's way), %d ticks of a 33 ms "
                "timer meanwhile: %.3f s, ratio %.3f (goal <= %.2f) %s\n",
                ticks, pacedSeconds, pacedRatio, Goal, pacedRatio <= Goal ? "MET" : "MISSED");
    return ratio <= Goal && pacedRatio <= Goal ? 0 : 3;
}
