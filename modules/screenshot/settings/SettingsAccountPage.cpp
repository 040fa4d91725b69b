/*
 * Assembles the account page as two nested stacks and ties WeChat polling to what they show. The
 * outer stack holds the sign-in stack at index 0 and the profile pages after it; the inner one
 * holds e-mail at 0 and WeChat at 1. The widgets are built first and the remaining handlers
 * connected afterwards, all sharing one controls record. Two small helpers supply the title text
 * and the legal link targets.
 */
#include "SettingsAccountPage.h"

#include "AccountEmailWorkspace.h"
#include "AccountPageControls.h"
#include "AccountPageParts.h"
#include "AccountProfilePages.h"
#include "AccountRegistrationPanels.h"
#include "AccountWechatWorkspace.h"
#include "SettingsAccountFlows.h"
#include "SettingsDialog.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QString kSiteBase = QStringLiteral("https://www.lmscreen.invalid");

} // namespace

using AccountPageParts::named;
using AccountPageParts::trs;

QString SettingsAccountPage::welcomeTitle()
{
    QString text = trs("account.welcomeLogin").arg(ScreenshotLanguage::keptOnOneLine(ScreenshotLanguage::productDisplayName()));
    const QString version = QCoreApplication::applicationVersion().trimmed();
    // A blank version, after trimming, leaves the title without a suffix.
    if (!version.isEmpty())
        text += trs("ui.versionSuffix").arg(version);
    return text;
}

QString SettingsAccountPage::legalLinkTarget(const QString& link)
{
    if (link == QLatin1String("privacy"))
        return kSiteBase + QStringLiteral("/app/lmscreen/privacy");
    if (link.startsWith(QLatin1String("mailto:")))
        return link;
    // Unknown link names also end up here, so a mistyped one opens the terms.
    return kSiteBase + QStringLiteral("/app/lmscreen/terms");
}

QWidget* SettingsAccountPage::build(SettingsDialog* d)
{
    // The handlers share the page's controls; the record lives as long as the connections.
    auto page = std::make_shared<AccountPageControls>();
    AccountPageControls& p = *page;
    // The builders below receive only this record, so dialog and root must be set first.
    p.d = d;
    p.root = named(new QWidget(d), "settingsAccountPage");
    auto* rootLayout = new QVBoxLayout(p.root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);

    d->m_loginSurfaceStack = named(new QStackedWidget(p.root), "settingsLoginSurfaceStack");
    d->m_loginSurfaceStack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Connected before any page is added, so the first addWidget already fires it with index 0.
    // The flows pointer is therefore checked.
    QObject::connect(d->m_loginSurfaceStack, &QStackedWidget::currentChanged, d, [d](int index) {
        if (index != 1)
            d->stopWechatLoginPolling();
        else if (d->m_accountFlows)
            d->m_accountFlows->syncWechatLoginPolling();
    });

    AccountPageParts::clearMessageLinesWhenLeft(d->m_loginSurfaceStack);

    QWidget* wechatWorkspace = AccountWechatWorkspace::build(p);
    QWidget* emailWorkspace = AccountEmailWorkspace::build(p);
    AccountEmailWorkspace::connect(page);
    AccountRegistrationPanels::connect(page);
    // The order matters: the handler above treats index 1 as the WeChat surface.
    d->m_loginSurfaceStack->addWidget(emailWorkspace);
    d->m_loginSurfaceStack->addWidget(wechatWorkspace);
    d->m_loginSurfaceStack->setCurrentIndex(0);
    QObject::connect(d->m_wechatLoginEntryButton, &QPushButton::clicked, d, [d] { d->showWechatQrLoginSurface(); });

    const QList<QWidget*> profilePages = AccountProfilePages::build(p);

    d->m_accountModeStack = named(new QStackedWidget(p.root), "settingsAccountModeStack");
    AccountPageParts::clearMessageLinesWhenLeft(d->m_accountModeStack);
    d->m_accountModeStack->addWidget(d->m_loginSurfaceStack);
    for (QWidget* w : profilePages)
        d->m_accountModeStack->addWidget(w);
    d->m_accountModeStack->setCurrentIndex(0);
    rootLayout->addWidget(d->m_accountModeStack, 1);
    // Leaving sign-in stops polling even though the inner stack's index does not change. Returning
    // calls the sync whichever surface is showing.
    QObject::connect(d->m_accountModeStack, &QStackedWidget::currentChanged, d, [d](int index) {
        if (index != 0)
            d->stopWechatLoginPolling();
        else if (d->m_accountFlows)
            d->m_accountFlows->syncWechatLoginPolling();
    });
    AccountProfilePages::connect(page);
    return p.root;
}
