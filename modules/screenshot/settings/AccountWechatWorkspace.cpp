/*
 * Lays out the WeChat sign-in page: a title row with a back link, and below it a centred panel of
 * fixed size that shows one of three states. Widgets whose content or state page changes during a
 * login are stored in members of the dialog, and the rest belong to their parents. The method
 * returns the finished page for the caller to place. The back link hands control to the dialog's
 * account flows, which cancel the login.
 */
#include "AccountWechatWorkspace.h"

#include "AccountPageControls.h"
#include "AccountPageParts.h"
#include "AccountTextLinkButton.h"
#include "LmktAccountSettings.h"
#include "LoginCycleLineEdit.h"
#include "LoginEmailComboBox.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"
#include "SettingsAccountFlows.h"
#include "SettingsAccountPage.h"
#include "SettingsDialog.h"
#include "SettingsStyledCheckBox.h"

#include <velkit/VelkitStyle.h>

#include <QApplication>
#include <QCompleter>
#include <QDebug>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStringListModel>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

using namespace AccountPageParts;
using SettingsUi::AccountTextLinkButton;
using SettingsUi::LoginCycleLineEdit;
using SettingsUi::LoginEmailComboBox;

// The texts of the QR panel: its 218 px less 8 px a side, four lines of the muted text below
// the 170 px code; the panel's bottom margin gives the height up.
constexpr int kQrStateTextWidth = 202;
// Together with the code this fills the panel exactly: 24 px top margin, 170 px code, 8 px spacing
// and 64 px of hint make 266, the panel's fixed height. Four lines get 16 px each. Change one of
// these numbers and another has to give.
constexpr int kHintHeight = 64;

// Paints the mark in code as two overlapping green bubbles with white eyes. The bubbles span x 10
// to 53 and 32 to 66, y 11 to 47 and 28 to 57, so they fit the 76 by 68 canvas with a margin all
// round.
QImage scannedMarkImage()
{
    QImage image(76, 68, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels; without this fill, noise would show around the
    // bubbles.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // With no outline, the two ellipses of the same green merge into one shape where they overlap.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(QStringLiteral("#55c83d")));
    painter.drawEllipse(QRectF(10, 11, 43, 36));
    painter.drawEllipse(QRectF(32, 28, 34, 29));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(23, 22, 4, 5));
    painter.drawEllipse(QRectF(39, 22, 4, 5));
    painter.drawEllipse(QRectF(42, 38, 4, 4));
    painter.drawEllipse(QRectF(55, 38, 4, 4));
    return image;
}

} // namespace

using namespace AccountPageParts;

// Needs p.root, which becomes the page's parent, and p.d, whose members are filled in here.
// Calling it again would point those members at a new set of widgets.
QWidget* AccountWechatWorkspace::build(AccountPageControls& p)
{
    SettingsDialog* d = p.d;
    auto* page = new QWidget(p.root);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(16, 0, 16, 0);
    pageLayout->setSpacing(0);
    auto* workspace = named(new QFrame(page), "settingsAccountWechatWorkspace");
    workspace->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pageLayout->addWidget(workspace, 1);
    auto* layout = new QVBoxLayout(workspace);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* titleRow = named(new QWidget(workspace), "settingsWechatTitleRow");
    auto* titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(8);
    auto* title = named(new QLabel(titleRow), "settingsWechatLoginTitle");
    ScreenshotLanguage::bindWidgetText(title, "ui.wechatScanLogin");
    // Two lines where a language's title is longer than the row leaves beside the back link.
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    title->setFont(heroFont());
    // Has to come after setFont, as it measures the label's current font. A font 28 px high gives
    // a minimum of 36, enough for one line; a wrapped title can still grow beyond it.
    title->setMinimumHeight(QFontMetrics(title->font()).height() + 8);
    // All the row leaves beside the back link (French needs it), not just the text's own width.
    titleLayout->addWidget(title, 1);
    d->m_wechatBackToLoginButton = linkButton(titleRow, "ui.backToAccountLogin", "settingsAccountBackLinkButton");
    titleLayout->addWidget(d->m_wechatBackToLoginButton, 0, Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(titleRow, 0, Qt::AlignTop);
    layout->addSpacing(16);

    auto* centreHost = named(new QWidget(workspace), "settingsWechatCenterHost");
    auto* centreLayout = new QVBoxLayout(centreHost);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    centreLayout->setSpacing(0);
    // Equal stretches above and below this band, and left and right of the column inside it, share
    // out the spare room and keep the panel in the middle as the dialog is resized.
    centreLayout->addStretch(1);
    auto* band = new QWidget(centreHost);
    auto* bandLayout = new QHBoxLayout(band);
    bandLayout->setContentsMargins(0, 0, 0, 0);
    bandLayout->setSpacing(0);
    bandLayout->addStretch(1);
    auto* column = named(new QWidget(band), "settingsWechatCenterColumn");
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(12);
    columnLayout->setAlignment(Qt::AlignHCenter);
    bandLayout->addWidget(column, 0, Qt::AlignHCenter);
    bandLayout->addStretch(1);
    centreLayout->addWidget(band, 0, Qt::AlignHCenter);
    centreLayout->addStretch(1);
    layout->addWidget(centreHost, 1);

    auto* panel = named(new QFrame(column), "settingsWechatQrPanel");
    // The fixed size keeps the panel still when the state changes. Its width, less the two side
    // margins, is the 202 px given to the texts.
    panel->setFixedSize(218, 266);
    auto* panelLayout = new QVBoxLayout(panel);
    // The code keeps 24 px of air above it; the texts below get the panel's width less 8 px a
    // side and four lines, so that every state's text is shown whole in every language.
    panelLayout->setContentsMargins(8, 24, 8, 0);
    panelLayout->setSpacing(0);
    columnLayout->addWidget(panel, 0, Qt::AlignHCenter);
    // Pages are numbered in the order they are added: 0 for the code, 1 for scanned, 2 for
    // expired. The first one added becomes the current page, so the panel opens on the code. Code
    // that picks a state by index depends on this order.
    d->m_wechatQrStack = named(new QStackedWidget(panel), "settingsWechatQrStack");
    panelLayout->addWidget(d->m_wechatQrStack, 1);

    auto* qrPage = named(new QWidget, "settingsWechatQrStatePage");
    auto* qrLayout = new QVBoxLayout(qrPage);
    qrLayout->setContentsMargins(0, 0, 0, 0);
    qrLayout->setSpacing(8);
    // One label serves for the code and for text in its place. A QLabel holds either a pixmap or
    // text, and setting one drops the other, while the fixed 170 px square keeps the layout steady
    // through the change.
    d->m_wechatQrLabel = named(new QLabel(qrPage), "settingsWechatQrMark");
    d->m_wechatQrLabel->setFixedSize(170, 170);
    d->m_wechatQrLabel->setAlignment(Qt::AlignCenter);
    d->m_wechatQrLabel->setWordWrap(true); // "Couldn't generate" in place of the code
    ScreenshotLanguage::bindWidgetText(d->m_wechatQrLabel, "ui.qr");
    qrLayout->addWidget(d->m_wechatQrLabel, 0, Qt::AlignHCenter);
    auto* hintRow = named(new QWidget(qrPage), "settingsWechatQrHintRow");
    // The row keeps its full height even for a hint of one line, so the code above does not move
    // when the hint becomes longer or shorter.
    hintRow->setFixedSize(kQrStateTextWidth, kHintHeight);
    auto* hintLayout = new QHBoxLayout(hintRow);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    hintLayout->setSpacing(0);
    hintLayout->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    d->m_wechatQrHintLabel = named(new QLabel(hintRow), "settingsAccountMutedText");
    d->m_wechatQrHintLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    d->m_wechatQrHintLabel->setWordWrap(true);
    d->m_wechatQrHintLabel->setFixedWidth(kQrStateTextWidth);
    ScreenshotLanguage::bindWidgetText(d->m_wechatQrHintLabel, "ui.fetchingLoginQr");
    hintLayout->addWidget(d->m_wechatQrHintLabel);
    qrLayout->addWidget(hintRow, 0, Qt::AlignHCenter);
    d->m_wechatQrStack->addWidget(qrPage);

    auto* scannedPage = named(new QWidget, "settingsWechatQrStatePage");
    auto* scannedLayout = new QVBoxLayout(scannedPage);
    scannedLayout->setContentsMargins(0, 0, 0, 0);
    scannedLayout->setSpacing(8);
    // The stretches at the top and bottom centre the mark and its text as one block; the expired
    // page does the same.
    scannedLayout->addStretch(1);
    auto* scannedMark = named(new QLabel(scannedPage), "settingsWechatQrScannedMark");
    scannedMark->setAlignment(Qt::AlignCenter);
    scannedMark->setPixmap(QPixmap::fromImage(scannedMarkImage()));
    scannedLayout->addWidget(scannedMark, 0, Qt::AlignHCenter);
    auto* scannedText = named(new QLabel(scannedPage), "settingsWechatQrScannedText");
    // The panel's width, wrapped: a centred line wider than the panel loses both its ends.
    scannedText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scannedText->setWordWrap(true);
    scannedText->setFixedWidth(kQrStateTextWidth);
    ScreenshotLanguage::bindWidgetText(scannedText, "ui.confirmOnWechat");
    scannedLayout->addWidget(scannedText, 0, Qt::AlignHCenter);
    scannedLayout->addStretch(1);
    d->m_wechatQrStack->addWidget(scannedPage);

    auto* expiredPage = named(new QWidget, "settingsWechatQrStatePage");
    auto* expiredLayout = new QVBoxLayout(expiredPage);
    expiredLayout->setContentsMargins(0, 0, 0, 0);
    expiredLayout->setSpacing(8);
    expiredLayout->addStretch(1);
    auto* expiredMark = named(new QLabel(QStringLiteral("x"), expiredPage), "settingsWechatQrExpiredMark");
    expiredMark->setAlignment(Qt::AlignCenter);
    expiredLayout->addWidget(expiredMark, 0, Qt::AlignHCenter);
    auto* expiredText = named(new QLabel(expiredPage), "settingsAccountMutedText");
    expiredText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    expiredText->setWordWrap(true);
    expiredText->setFixedWidth(kQrStateTextWidth);
    ScreenshotLanguage::bindWidgetText(expiredText, "ui.sessionRefreshing");
    expiredLayout->addWidget(expiredText, 0, Qt::AlignHCenter);
    expiredLayout->addStretch(1);
    d->m_wechatQrStack->addWidget(expiredPage);

    // Owned by the page but put in none of its layouts, so it takes no room from the workspace. It
    // starts hidden, as there is nothing to report yet.
    d->m_wechatFeedbackLabel = named(new QLabel(page), "settingsAccountFeedback");
    d->m_wechatFeedbackLabel->setWordWrap(true);
    d->m_wechatFeedbackLabel->hide();

    // The handler cancels the login and switches no page itself. m_accountFlows is read at the
    // click, so it need not exist while the page is being built. With the dialog as context, the
    // raw pointer is not used after the dialog is gone.
    QObject::connect(d->m_wechatBackToLoginButton, &QPushButton::clicked, d,
                     [d] { d->m_accountFlows->cancelWechatLogin(); });
    return page;
}
