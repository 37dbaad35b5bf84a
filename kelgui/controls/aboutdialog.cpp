// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/aboutdialog.h"
#include "ui_aboutdialog.h"

#include "Tools/versioninfo.h"
#include "windowhelper.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLayout>
#include <QMessageBox>
#include <QRegularExpression>

namespace KelGui {
namespace Controls {

namespace {

// A function-local static is built on first use and is shared by every dialog and by the static
// build-information helpers.
QString& projectHash()
{
    static QString hash;
    return hash;
}

QString& frameworkHash()
{
    static QString hash;
    return hash;
}

// The Qt the program runs with, which is what a bug report needs; the version
// it was built against is never newer.
QString qtVersion()
{
    // qVersion() gives the Qt library loaded at run time, not the one compiled against.
    return QString::fromLatin1(qVersion());
}

} // namespace

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent),
      itsUi(new Ui::AboutDialog)
{
    initResources();
    installFontFallbacks();
    itsUi->setupUi(this);
    setWindowTitle(tr("About"));
    KelGui::setWindowIcon(this);

    // The form's Qt label carries a __QT_VERSION__ placeholder; a text without it stays unchanged.
    itsUi->lbQt->setText(itsUi->lbQt->text().replace(QStringLiteral("__QT_VERSION__"), qtVersion()));

    const KelCore::Tools::VersionInfo version = KelCore::Tools::VersionInfo::global();
    itsUi->lbApplicationVersion->setText(tr("Product Version: %1").arg(version.productVersionString()));
    itsUi->lbApplicationName->setText(version.productNameString());
    if (!version.copyrightString().isEmpty())
        itsUi->lbCopyright->setText(version.copyrightString());

    // The wrapped credits may need more than the form's height, depending on
    // the font; a dialog that cut them off would hide the licences.
    const int needed = layout()->totalHeightForWidth(width());
    // The dialog only grows; a shorter need leaves the form's height.
    if (needed > height())
        resize(width(), needed);
}

AboutDialog::~AboutDialog()
{
    delete itsUi;
}

void AboutDialog::setRepositoryHashes(QString projectHash, QString frameworkHash)
{
    // Both hashes are replaced together; passing an empty one hides that block in
    // buildInformation().
    KelGui::Controls::projectHash() = std::move(projectHash);
    KelGui::Controls::frameworkHash() = std::move(frameworkHash);
}

QString AboutDialog::buildInformation()
{
    QString text;
    // Framework block first, then project, each only when its hash is set. With only a project
    // hash the text is the project block followed by the Qt line, which is always present.
    if (!frameworkHash().isEmpty())
        text +=
            QStringLiteral("<b>Framework repository:</b> <br>Hash: ") + frameworkHash() + QStringLiteral("  <br><br>");
    if (!projectHash().isEmpty())
        text += QStringLiteral("<b>Project repository:</b> <br>Hash: ") + projectHash() + QStringLiteral("  <br><br>");
    text += QStringLiteral("<b>Qt version:</b> <br>Qt ") + qtVersion();
    return text;
}

QString AboutDialog::plainText(QString richText)
{
    // Line breaks must become newlines before the tags are stripped, or the tag removal would
    // delete them too. "<b>Qt version:</b> <br>Qt " plus the version becomes "Qt version: ", a
    // newline, then "Qt " and the version.
    richText.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
    richText.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return richText;
}

void AboutDialog::on_pbShowDetailInfo_clicked()
{
    const QString text = buildInformation();
    // Without a clipboard the text is still shown, just not copied.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(plainText(text));
    // The box shows the rich text plus the clipboard note, while the clipboard holds the plain
    // text without that note.
    QMessageBox::information(this, tr("Build Info"),
                             text
                                 + QStringLiteral("  <br><br><small>This information has been copied to your "
                                                  "clipboard</small>"),
                             QMessageBox::Close);
}

} // namespace Controls
} // namespace KelGui
