// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef UPDATECHECK_H
#define UPDATECHECK_H

#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// Looks for newer EVM software on the product web page of the sensor
// variant: one HTTP GET, whose page names the newest archive
// "Nimbus_Driver_Linux_<version>.zip". Progress and failures become lines
// for the log window (logLine); a newer version than the EVM's raises
// newerVersionFound with the text of the update message. Nothing waits for
// the answer, and nothing but that message ever asks the user.
//
// Lab and offline machines switch it off, or point it at a local mirror
// (Settings: the user's configuration file, group "UpdateCheck", keys
// "Enabled" and "PageAddress"; the command line overrides both).
class UpdateCheck : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        bool enabled = true;
        // Empty: the product page of the module's variant. Otherwise this
        // page for every variant (an http or https address).
        QString pageAddress;
    };

    static constexpr int MaximumVersionLength = 64;
    static constexpr qint64 MaximumPageBytes = 8 * 1024 * 1024;
    static constexpr int TransferTimeoutMs = 30000;

    // network: not owned; its replies come back through evaluate().
    explicit UpdateCheck(QNetworkAccessManager* network, QObject* parent = nullptr);
    ~UpdateCheck() override;

    void setSettings(const Settings& settings) { itsSettings = settings; }
    Settings settings() const { return itsSettings; }
    // From the INI file at path; missing keys keep the defaults.
    static Settings readSettings(const QString& path);

    // True the first time only: the check runs on the first module
    // activation of the program's life, whatever its outcome.
    bool claimFirstActivation();

    // Starts the check for a module of deviceType (1 to 3) whose EVM
    // software reports evmVersion; the answer arrives through evaluate().
    void start(int deviceType, const QString& evmVersion);
    // The page for deviceType, or empty after logging why there is none.
    QString productPageAddress(int deviceType);
    // The program's own product pages, 1 to 3; empty for another type.
    static QString defaultProductPageAddress(int deviceType);

    // Evaluates the answer to start()'s request and deletes it later;
    // another reply is only deleted.
    void evaluate(QNetworkReply* reply);

    // Version numbers of a text such as "v4.7": 0 for what does not parse.
    static unsigned majorVersion(const QString& version);
    static unsigned minorVersion(const QString& version);
    // At most MaximumVersionLength characters of [A-Za-z0-9._-].
    static bool isUsableVersionText(const QString& version);
    // The update message (rich text); address and archive are escaped.
    static QString updateMessage(const QString& address, const QString& archive);

signals:
    void logLine(const QString& line);
    void newerVersionFound(const QString& richText);

private:
    bool evaluateFailure(QNetworkReply* reply, const QString& address);
    void evaluatePage(const QByteArray& page);
    static QString printable(const QString& text);

    QNetworkAccessManager* itsNetwork;
    Settings itsSettings;
    bool itsStarted;
    // The page the request went to; its answer is reported under this address.
    QString itsPageAddress;
    QString itsEvmVersion;
    QPointer<QNetworkReply> itsReply;
    bool itsPageTooLarge;
};

#endif // UPDATECHECK_H
