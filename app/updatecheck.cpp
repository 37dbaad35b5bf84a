// SPDX-License-Identifier: GPL-3.0-or-later
#include "updatecheck.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QUrl>

namespace {

const QString ArchiveNameStart = QStringLiteral("Nimbus_Driver_Linux_");
const QString ArchiveNameEnd = QStringLiteral(".zip");
const QString ToolsTabAnchor = QStringLiteral("#tab/tools");
// The maker's web site, as the "not found" lines name it.
const QString WebSiteName = QStringLiteral("NIMBUS");
constexpr int HttpOk = 200;

const QString SettingsGroup = QStringLiteral("UpdateCheck");
const QString EnabledKey = QStringLiteral("Enabled");
const QString PageAddressKey = QStringLiteral("PageAddress");

bool isWebAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

UpdateCheck::UpdateCheck(QNetworkAccessManager* network, QObject* parent)
    : QObject(parent),
      itsNetwork(network),
      itsStarted(false),
      itsPageTooLarge(false)
{
}

// A reply still on its way belongs to the manager, which deletes it.
UpdateCheck::~UpdateCheck() = default;

UpdateCheck::Settings UpdateCheck::readSettings(const QString& path)
{
    Settings settings;
    QSettings file(path, QSettings::IniFormat);
    file.beginGroup(SettingsGroup);
    // A missing key gives an enabled check and an empty address, which means the variant's own
    // product page.
    settings.enabled = file.value(EnabledKey, true).toBool();
    settings.pageAddress = file.value(PageAddressKey).toString().trimmed();
    file.endGroup();
    return settings;
}

bool UpdateCheck::claimFirstActivation()
{
    // After the first call itsStarted stays true for the object's life, so each later call returns
    // false.
    if (itsStarted)
        return false;
    itsStarted = true;
    return true;
}

QString UpdateCheck::defaultProductPageAddress(int deviceType)
{
    // The product pages of NimbusA, NimbusB and NimbusC.
    switch (deviceType) {
    case 1:
        return QStringLiteral("https://www.nimbus-sensors.example/products/nimbusa");
    case 2:
        return QStringLiteral("https://www.nimbus-sensors.example/products/nimbusb");
    case 3:
        return QStringLiteral("https://www.nimbus-sensors.example/products/nimbusc");
    default:
        return QString();
    }
}

QString UpdateCheck::productPageAddress(int deviceType)
{
    const QString page = defaultProductPageAddress(deviceType);
    // The device type is checked first: an unknown type skips the check even when the settings
    // name a page for every variant.
    if (page.isEmpty()) {
        emit logLine(QStringLiteral("Unknown device type index: %1").arg(deviceType));
        emit logLine(QStringLiteral("Skipping update check."));
        return QString();
    }
    if (itsSettings.pageAddress.isEmpty())
        return page;
    if (!isWebAddress(itsSettings.pageAddress)) {
        emit logLine(QStringLiteral("Update page address %1 is not an http or https address.")
                         .arg(printable(itsSettings.pageAddress)));
        emit logLine(QStringLiteral("Skipping update check."));
        return QString();
    }
    return itsSettings.pageAddress;
}

void UpdateCheck::start(int deviceType, const QString& evmVersion)
{
    // A disabled check leaves itsEvmVersion and itsPageAddress as they were.
    if (!itsSettings.enabled) {
        emit logLine(QStringLiteral("EVM software update check is switched off."));
        return;
    }
    emit logLine(QStringLiteral("Checking for EVM software updates."));
    itsEvmVersion = evmVersion;
    const QString address = productPageAddress(deviceType);
    if (address.isEmpty())
        return;
    itsPageAddress = address;
    emit logLine(QStringLiteral("Trying to retrieve %1").arg(address));

    QNetworkRequest request{QUrl(address)};
    // A moved page is reported, not followed: the answer must come from the page asked for.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A server that never answers must not keep the check open for the program's whole life.
    request.setTransferTimeout(TransferTimeoutMs);
    // A request still running from an earlier start() is aborted before the next one goes out.
    if (itsReply)
        itsReply->abort();
    // The flag belongs to the one reply in itsReply, so it is cleared before the new request
    // replaces it.
    itsPageTooLarge = false;
    itsReply = itsNetwork->get(request);
    connect(itsReply.data(), &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        // The flag is set before abort(), because the abort ends the reply as cancelled, and
        // evaluateFailure() must then report the size rather than a timeout. The null check covers
        // a reply that has already been released.
        if (received > MaximumPageBytes && itsReply) {
            itsPageTooLarge = true;
            itsReply->abort();
        }
    });
}

void UpdateCheck::evaluate(QNetworkReply* reply)
{
    if (!reply)
        return;
    // Every reply that arrives is released here, even a stale one from an aborted earlier request.
    // Only the current reply is evaluated.
    reply->deleteLater();
    if (reply != itsReply)
        return;
    // Cleared first, so that a later start() does not abort a reply that is already finished and
    // queued for deletion.
    itsReply = nullptr;
    if (evaluateFailure(reply, itsPageAddress))
        return;
    evaluatePage(reply->readAll());
}

bool UpdateCheck::evaluateFailure(QNetworkReply* reply, const QString& address)
{
    // Only a complete page with status 200 is read: an error page or a
    // redirection may name any archive.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // This is checked before the error code, since the abort in start() shows up as
    // OperationCanceledError, the same code as a transfer timeout. With 8 MiB as the limit, the
    // line reads "larger than 8 MiB".
    if (itsPageTooLarge) {
        emit logLine(QStringLiteral("Could not retrieve %1: the page is larger than %2 MiB.")
                         .arg(address)
                         .arg(MaximumPageBytes / (1024 * 1024)));
        return true;
    }
    if (status.isValid() && status.toInt() != HttpOk) {
        const int code = status.toInt();
        QString line = QStringLiteral("Could not retrieve %1: HTTP status %2").arg(address).arg(code);
        // For example, 301 or 302 gets the note, because start() set the manual redirect policy.
        if (code >= 300 && code < 400)
            line += QStringLiteral(" (redirections are not followed)");
        emit logLine(line + QLatin1Char('.'));
        return true;
    }
    // With no HTTP status and a cancelled reply, the transfer timeout ran out: 30000 ms is
    // reported as 30 s.
    if (reply->error() == QNetworkReply::OperationCanceledError) {
        emit logLine(
            QStringLiteral("Could not retrieve %1: no answer within %2 s.").arg(address).arg(TransferTimeoutMs / 1000));
        return true;
    }
    // No error code but no status either still counts as a failure, since no page from a server
    // arrived.
    if (reply->error() != QNetworkReply::NoError || !status.isValid()) {
        // Qt's own text (host not found, connection refused); no HTTP status, so nothing the server wrote.
        emit logLine(QStringLiteral("Could not retrieve %1: %2").arg(address, printable(reply->errorString())));
        return true;
    }
    return false;
}

void UpdateCheck::evaluatePage(const QByteArray& page)
{
    emit logLine(QStringLiteral("Length of downloaded web page: %1").arg(page.size()));
    const int nul = page.indexOf('\0');
    // Latin-1 maps each byte to one character, so any byte sequence converts. The text ends at the
    // first NUL byte.
    const QString text = QString::fromLatin1(nul < 0 ? page : page.left(nul));

    const int start = text.indexOf(ArchiveNameStart);
    if (start < 0) {
        emit logLine(
            QStringLiteral("Could not find EVM software on %1 website (version string start).").arg(WebSiteName));
        return;
    }
    // The end is searched from the start onward, so a ".zip" earlier on the page is not taken.
    const int end = text.indexOf(ArchiveNameEnd, start);
    if (end < 0) {
        emit logLine(
            QStringLiteral("Could not find EVM software on %1 website (version string end).").arg(WebSiteName));
        return;
    }
    // For example, the 20-character prefix at start 100 and ".zip" at 124 give versionStart 120,
    // webVersion = mid(120, 4), such as "v4.7", and archive = mid(100, 28), the whole name with
    // its suffix.
    const int versionStart = start + ArchiveNameStart.size();
    const QString webVersion = text.mid(versionStart, end - versionStart);
    // The page asked for, as start() found it.
    const QString& address = itsPageAddress;
    if (!isUsableVersionText(webVersion)) {
        // Markup or an endless text where the version belongs: not an archive name of ours.
        emit logLine(QStringLiteral("EVM software version string on %1 is not usable (%2 characters, at most %3 of "
                                    "letters, digits, \".\", \"_\" and \"-\"): %4")
                         .arg(address)
                         .arg(webVersion.size())
                         .arg(MaximumVersionLength)
                         .arg(printable(webVersion.left(MaximumVersionLength))));
        return;
    }
    const QString archive = text.mid(start, end + ArchiveNameEnd.size() - start);
    const unsigned webMajor = majorVersion(webVersion);
    const unsigned evmMajor = majorVersion(itsEvmVersion);
    const unsigned webMinor = minorVersion(webVersion);
    const unsigned evmMinor = minorVersion(itsEvmVersion);
    // The EVM's own version text goes through printable() as well, since it comes from the device.
    const QString evmVersion = printable(itsEvmVersion);

    emit logLine(QStringLiteral("EVM software version name on %1: %2").arg(address, archive));
    emit logLine(QStringLiteral("EVM software version string on %1: %2").arg(address, webVersion));
    emit logLine(QStringLiteral("EVM software version string on EVM: %1").arg(evmVersion));
    emit logLine(QStringLiteral("EVM software major version on %1: %2").arg(address).arg(webMajor));
    emit logLine(QStringLiteral("EVM software major version on EVM: %1").arg(evmMajor));
    emit logLine(QStringLiteral("EVM software minor version on %1: %2").arg(address).arg(webMinor));
    emit logLine(QStringLiteral("EVM software minor version on EVM: %1").arg(evmMinor));

    // Major first, then minor. Web v5.0 against EVM v4.9 is newer, web v4.8 against v4.7 is newer,
    // and equal versions raise nothing.
    if (webMajor > evmMajor || (webMajor == evmMajor && webMinor > evmMinor))
        emit newerVersionFound(updateMessage(address, archive));
}

unsigned UpdateCheck::majorVersion(const QString& version)
{
    const int dot = version.indexOf(QLatin1Char('.'));
    // The text must start with "v" and have at least one character between "v" and the first dot,
    // so dot < 2 rejects ".7" and "v.7". "v12.3" takes mid(1, 2) = "12", giving 12.
    if (version.isEmpty() || dot < 2 || version.at(0) != QLatin1Char('v'))
        return 0;
    bool ok = false;
    const unsigned number = version.midRef(1, dot - 1).toUInt(&ok, 10);
    return ok ? number : 0;
}

unsigned UpdateCheck::minorVersion(const QString& version)
{
    const int dot = version.indexOf(QLatin1Char('.'));
    // At least one character must follow the dot. "v4.7" has size 4 and dot 2, and mid(3) = "7"
    // gives 7. "v4." gives 0.
    if (version.isEmpty() || dot < 2 || version.size() - dot < 2)
        return 0;
    bool ok = false;
    const unsigned number = version.midRef(dot + 1).toUInt(&ok, 10);
    return ok ? number : 0;
}

bool UpdateCheck::isUsableVersionText(const QString& version)
{
    if (version.isEmpty() || version.size() > MaximumVersionLength)
        return false;
    for (const QChar c : version) {
        const ushort u = c.unicode();
        // Only ASCII letters, digits, ".", "_" and "-" pass. Any other character, accented letters
        // included, makes the text unusable.
        const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.'
                             || u == '_' || u == '-';
        if (!allowed)
            return false;
    }
    return true;
}

QString UpdateCheck::updateMessage(const QString& address, const QString& archive)
{
    const QString page = address.toHtmlEscaped();
    // The link goes to the escaped page address with the tools tab anchor added, and the escaped
    // address is also the link text.
    return QStringLiteral("<div align=\"center\">New EVM software version found on<br><a href=\"") + page
           + ToolsTabAnchor + QStringLiteral("\">") + page + QStringLiteral("</a><br><br>Please update to<br>")
           + archive.toHtmlEscaped() + QStringLiteral("</div>");
}

QString UpdateCheck::printable(const QString& text)
{
    // Lines of the log window: what came from outside must not read as
    // markup there (the window shows text that looks like markup as such)
    // nor break the line.
    QString result = text;
    for (QChar& c : result) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('<') || c == QLatin1Char('>')
            || c == QLatin1Char('&'))
            c = QLatin1Char('?');
    }
    return result;
}
