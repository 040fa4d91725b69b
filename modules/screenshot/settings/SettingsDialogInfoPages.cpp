// The last three pages of the settings dialog (new features, bug report, about), the official
// account cards, the open-source notices and the About Qt box.

#include "SettingsDialog.h"

#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"
#include "SettingsPageParts.h"
#include "UsageWizardDialog.h"
#include "WechatOaBrand.h"
#include "WechatOaBrandCache.h"
#include "WholeWordsLabel.h"

#include <velkit/VelkitStyle.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The maker's web site; a deployment value, kept on a reserved domain until one is configured.
const QString kSiteBase = QStringLiteral("https://www.lmscreen.invalid");

QString trs(const char* key)
{
    return ScreenshotLanguage::trSettings(key);
}

// Hands the address to the system's default program for its scheme: the browser for web pages, the
// mail program for mailto. Tolerant parsing lets Qt correct small errors such as stray spaces.
void openLink(const QString& text)
{
    QDesktopServices::openUrl(QUrl(text, QUrl::TolerantMode));
}

void openSupportMail()
{
    // The address is itself a translated text, so it can differ by language. It is trimmed because
    // a blank at its end would become part of the link.
    openLink(QStringLiteral("mailto:") + trs("about.feedbackEmail").trimmed());
}

// Binding the key, instead of setting a fixed text, ties the label to the language module under
// that key.
QLabel* boundLabel(QWidget* parent, const char* key, const char* name)
{
    auto* label = new QLabel(parent);
    ScreenshotLanguage::bindWidgetText(label, key);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Takes a finished text and binds no key. Callers whose text is translated bind the key themselves
// after this call.
QPushButton* linkButton(QWidget* parent, const QString& text, const char* name)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// Returns the frame and hands its layout back through the reference, so that the caller can add
// content. The frame owns the layout, and the parent owns the frame.
QFrame* card(QWidget* parent, const char* name, int margins, int spacing, QVBoxLayout*& layout)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    layout = new QVBoxLayout(frame);
    layout->setContentsMargins(margins, margins, margins, margins);
    layout->setSpacing(spacing);
    return frame;
}

// Text keys and object names of a page: its prefix and a part.
QByteArray joined(const char* prefix, const char* part)
{
    // A null prefix counts as empty, so joined(nullptr, "Page") is "Page".
    return QByteArray(prefix ? prefix : "") + QByteArray(part);
}

// A page with its title above a frameless scroll area. The object names are the prefix and a
// part: "…Page", "…Scroll", "…Content", "…PageTitle". A hidden title takes no room.
QWidget* infoPage(QWidget* parent, const char* prefix, const char* titleKey, bool showTitle, QLabel*& title,
                  QVBoxLayout*& contentLayout)
{
    // The content layout is installed on the content widget, so callers get that widget from
    // contentLayout->parentWidget() and use it as parent for their cards.
    auto* page = new QWidget(parent);
    page->setObjectName(QString::fromLatin1(joined(prefix, "Page")));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(16, 16, 16, 0);
    pageLayout->setSpacing(0);
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QString::fromLatin1(joined(prefix, "Scroll")));
    // Lets the content follow the width of the view, which word-wrapped labels need in order to
    // wrap to the page.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both bars are hidden, but a page taller than the view still scrolls with the wheel.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setObjectName(QString::fromLatin1(joined(prefix, "Content")));
    contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(16);
    // Comes after the layout is set on the content: Qt asks for this order, as a layout added
    // later may leave the content invisible. The scroll area takes ownership of the content.
    scroll->setWidget(content);
    title = SettingsUi::createSettingsPageHeroTitle(page, trs(titleKey));
    ScreenshotLanguage::bindWidgetText(title, titleKey);
    title->setObjectName(QString::fromLatin1(joined(prefix, "PageTitle")));
    // A hidden title is still created and bound, so the caller's member is set in both cases. It
    // is a child of the page but in no layout.
    if (showTitle)
        SettingsUi::appendSettingsPageTitle(pageLayout, title);
    else
        title->hide();
    pageLayout->addWidget(scroll, 1);
    return page;
}

// Builds one row with a link on the left and, if given, a value label on the right. The button is
// handed back so that the caller can bind its text and connect it.
QWidget* createAboutLinkRow(QWidget* parent, QPushButton*& button, const QString& text, QLabel* valueLabel)
{
    auto* row = new QFrame(parent);
    row->setObjectName(QStringLiteral("settingsAboutLinkRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);
    button = linkButton(row, text, "settingsAboutLinkButton");
    layout->addWidget(button, 1, Qt::AlignLeft | Qt::AlignVCenter);
    if (valueLabel) {
        // The label was made with another parent; from here on it lives and is deleted with the
        // row.
        valueLabel->setParent(row);
        layout->addWidget(valueLabel, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    return row;
}

} // namespace

// Title, then the QR code beside name and hint. Name and hint come from the server, so they are
// plain text only. Object names and text keys follow the page's prefixes.
QFrame* SettingsDialog::buildWechatContactCard(QWidget* parent, const char* objectPrefix, const char* keyPrefix,
                                               WechatContactCard& card)
{
    // The two prefixes give separate names: for the about page "settingsAbout" makes
    // "settingsAboutWechatCard", and "about" makes "about.wechatOaName".
    const auto objectName = [objectPrefix](const char* part) { return joined(objectPrefix, part); };
    const auto key = [keyPrefix](const char* part) { return joined(keyPrefix, part); };
    // Kept because applyWechatOaBrandUi builds the keys of the fallback texts from it again.
    card.keyPrefix = keyPrefix;
    QVBoxLayout* layout = nullptr;
    // The leading colons are needed: the parameter called card hides the helper function of that
    // name.
    QFrame* frame = ::card(parent, objectName("WechatCard").constData(), 16, 12, layout);
    layout->addWidget(boundLabel(frame, key(".wechatOaTitle").constData(), "settingsSectionTitle"));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    card.qr = new QLabel(frame);
    card.qr->setObjectName(QString::fromLatin1(objectName("WechatQr")));
    row->addWidget(card.qr, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The account's name is shown whole: the product name must not break between its characters.
    card.name = new SettingsUi::WholeWordsLabel(frame);
    ScreenshotLanguage::bindWidgetText(card.name, key(".wechatOaName").constData());
    card.name->setObjectName(QString::fromLatin1(objectName("WechatName")));
    card.hint = boundLabel(frame, key(".wechatOaHint").constData(), objectName("WechatHint").constData());
    // Plain text is set explicitly, because a label on automatic format would render markup found
    // in a server text. Wrapping lets long texts grow downwards.
    for (QLabel* label : {card.name, card.hint}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        column->addWidget(label);
    }
    column->addStretch(1);
    row->addLayout(column, 1);
    layout->addLayout(row);
    layout->addStretch(1);
    return frame;
}

// This page has one card with a text and a mail link, and it is the only one of the three whose
// title is visible.
QWidget* SettingsDialog::buildNewFeaturePage()
{
    QVBoxLayout* content = nullptr;
    QWidget* page = infoPage(this, "settingsNewFeature", "newFeature.pageTitle", true, m_newFeaturePageTitle, content);

    QVBoxLayout* cardLayout = nullptr;
    QFrame* featureCard = card(content->parentWidget(), "settingsNewFeatureCard", 16, 12, cardLayout);
    m_newFeatureBody = boundLabel(featureCard, "newFeature.body", "settingsNewFeatureBody");
    m_newFeatureBody->setWordWrap(true);
    m_newFeatureBody->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_newFeatureEmailButton = linkButton(featureCard, trs("newFeature.email"), "settingsNewFeatureEmailButton");
    // Binds the text that the button was created with, since linkButton itself knows no key.
    ScreenshotLanguage::bindWidgetText(m_newFeatureEmailButton, "newFeature.email");
    cardLayout->addWidget(m_newFeatureBody);
    cardLayout->addWidget(m_newFeatureEmailButton, 0, Qt::AlignLeft);
    cardLayout->addStretch(1);
    content->addWidget(featureCard);
    content->addStretch(1);
    connect(m_newFeatureEmailButton, &QPushButton::clicked, this, [] { openSupportMail(); });
    return page;
}

// The page stands in two parts: the contact row with the mail card beside the account card, and
// the card with the reporting steps below it. Its title is created but hidden.
QWidget* SettingsDialog::buildBugReportPage()
{
    QVBoxLayout* content = nullptr;
    QWidget* page = infoPage(this, "settingsBugReport", "bugReport.pageTitle", false, m_bugReportPageTitle, content);
    QWidget* contentWidget = content->parentWidget();

    auto* contactRow = new QWidget(contentWidget);
    contactRow->setObjectName(QStringLiteral("settingsBugReportContactRow"));
    auto* contactLayout = new QHBoxLayout(contactRow);
    contactLayout->setContentsMargins(0, 0, 0, 0);
    contactLayout->setSpacing(16);
    QVBoxLayout* emailLayout = nullptr;
    QFrame* emailCard = card(contactRow, "settingsBugReportEmailCard", 16, 8, emailLayout);
    emailLayout->addWidget(boundLabel(emailCard, "bugReport.emailTitle", "settingsSectionTitle"));
    QPushButton* mail = linkButton(emailCard, trs("bugReport.email"), "settingsBugReportEmailButton");
    ScreenshotLanguage::bindWidgetText(mail, "bugReport.email");
    emailLayout->addWidget(mail, 0, Qt::AlignLeft);
    emailLayout->addStretch(1);
    QFrame* wechat = buildWechatContactCard(contactRow, "settingsBugReport", "bugReport", m_bugReportWechat);
    // Both cards expand and have the same stretch factor, so they share the width of the row
    // evenly.
    for (QFrame* frame : {emailCard, wechat}) {
        frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        contactLayout->addWidget(frame, 1);
    }
    // The first picture comes from the cached brand, with neither client nor receiver passed. Once
    // a refresh delivers a brand, applyWechatOaBrandUi sets the code again with both.
    WechatOaBrandCache::applyQrToLabel(m_bugReportWechat.qr, WechatOaBrandCache::loadCached().qrcodeUrl, nullptr,
                                       nullptr, 120);
    content->addWidget(contactRow);

    QVBoxLayout* stepsLayout = nullptr;
    QFrame* steps = card(contentWidget, "settingsBugReportStepsCard", 16, 8, stepsLayout);
    stepsLayout->addWidget(boundLabel(steps, "bugReport.stepsTitle", "settingsSectionTitle"));
    QLabel* body = boundLabel(steps, "bugReport.stepsBody", "settingsBugReportStepsBody");
    body->setWordWrap(true);
    // Lets the user select and copy the steps.
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stepsLayout->addWidget(body);
    content->addWidget(steps);
    content->addStretch(1);
    connect(mail, &QPushButton::clicked, this, [] { openSupportMail(); });
    return page;
}

QWidget* SettingsDialog::buildAboutPage()
{
    QVBoxLayout* content = nullptr;
    QWidget* page = infoPage(this, "settingsAbout", "about.pageTitle", false, m_aboutPageTitle, content);
    QWidget* contentWidget = content->parentWidget();

    QVBoxLayout* heroLayout = nullptr;
    QFrame* hero = card(contentWidget, "settingsAboutHeroCard", 16, 6, heroLayout);
    m_aboutProductName = boundLabel(hero, "about.productName", "settingsAboutHeroTitle");
    m_aboutVersionLabel = new QLabel(hero);
    m_aboutVersionLabel->setObjectName(QStringLiteral("settingsAboutVersion"));
    // The version is the one set on the application object. If none was set, a text for an unknown
    // version takes its place, so the label is not left with an empty number.
    const QString version = QCoreApplication::applicationVersion();
    m_aboutVersionLabel->setText(version.isEmpty() ? trs("about.versionUnknown") : trs("about.version").arg(version));
    heroLayout->addWidget(m_aboutProductName);
    heroLayout->addWidget(m_aboutVersionLabel);
    content->addWidget(hero);

    auto* middle = new QWidget(contentWidget);
    middle->setObjectName(QStringLiteral("settingsAboutMiddleRow"));
    // The two cards stand one above the other: side by side, the link texts and the account
    // card's title are wider than half the page in most languages and would be cut off.
    auto* middleLayout = new QVBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->setSpacing(16);
    QVBoxLayout* linksLayout = nullptr;
    QFrame* links = card(middle, "settingsAboutLinksCard", 0, 0, linksLayout);

    // One entry for each link: its text key, what a click does, and whether the mail address
    // stands at the right. A new link needs only a new entry in the table below.
    struct LinkRow
    {
        const char* key;
        std::function<void()> action;
        bool withEmail;
    };
    // The actions that call the dialog go through this pointer, which becomes null when the dialog
    // is destroyed.
    const QPointer<SettingsDialog> self(this);
    const LinkRow rows[] = {
        {"about.userGuide", [] { openLink(kSiteBase + QStringLiteral("/app/lmscreen/docs/what-is")); }, false},
        {"about.usageGuide", [self] { if (self) self->showUsageWizard(); }, false},
        {"about.feedback", [] { openSupportMail(); }, true},
        {"about.terms", [] { openLink(kSiteBase + QStringLiteral("/app/lmscreen/terms")); }, false},
        {"about.privacy", [] { openLink(kSiteBase + QStringLiteral("/app/lmscreen/privacy")); }, false},
        {"about.thirdParty", [self] { if (self) self->showAboutThirdPartyDialog(); }, false},
    };
    for (const LinkRow& row : rows) {
        // Made with the card as parent for the moment; createAboutLinkRow moves it into the row.
        QLabel* value = row.withEmail ? boundLabel(links, "about.feedbackEmail", "settingsAboutFeedbackEmail") : nullptr;
        QPushButton* button = nullptr;
        QWidget* rowWidget = createAboutLinkRow(links, button, trs(row.key), value);
        ScreenshotLanguage::bindWidgetText(button, row.key);
        linksLayout->addWidget(rowWidget);
        // This row is built and connected like the others but kept hidden. The keys are compared
        // by content, since equal literals need not share one address.
        if (qstrcmp(row.key, "about.usageGuide") == 0)
            rowWidget->hide();
        // The connection keeps its own copy of the action, so it goes on working after the local
        // table is gone.
        connect(button, &QPushButton::clicked, this, row.action);
    }
    linksLayout->addStretch(1);
    QFrame* wechat = buildWechatContactCard(middle, "settingsAbout", "about", m_aboutWechat);
    // In this vertical layout the equal stretch factors divide spare height between the two cards,
    // not width.
    for (QFrame* frame : {links, wechat}) {
        frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        middleLayout->addWidget(frame, 1);
    }
    content->addWidget(middle);
    QLabel* copyright = boundLabel(contentWidget, "about.copyright", "settingsAboutCopyright");
    copyright->setAlignment(Qt::AlignCenter);
    content->addWidget(copyright);
    content->addStretch(1);
    return page;
}

// Brings both account cards to the same brand. It uses the cards of the bug report and about
// pages, so both pages have to be built before it is called.
void SettingsDialog::applyWechatOaBrandUi(const WechatOaBrand& brand)
{
    // Each card passes its own translated name and hint along with the brand, built from its
    // prefix: "bugReport" gives "bugReport.wechatOaName".
    for (const WechatContactCard* card : {&m_bugReportWechat, &m_aboutWechat})
        WechatOaBrandCache::applyTextLabels(card->name, card->hint, brand,
                                            trs(joined(card->keyPrefix, ".wechatOaName").constData()),
                                            trs(joined(card->keyPrefix, ".wechatOaHint").constData()));
    // Unlike the call made while the page is built, this one passes the client and the dialog.
    for (const WechatContactCard* card : {&m_bugReportWechat, &m_aboutWechat})
        WechatOaBrandCache::applyQrToLabel(card->qr, brand.qrcodeUrl, m_apiClient, this, 120);
}

// The brand comes back through a callback, possibly after the dialog has closed, so the dialog is
// held by a pointer that turns null and the answer is then dropped.
void SettingsDialog::refreshWechatOaBrand()
{
    const QPointer<SettingsDialog> self(this);
    WechatOaBrandCache::refresh(m_apiClient, this, false, [self](const WechatOaBrand& brand) {
        if (self)
            self->applyWechatOaBrandUi(brand);
    });
}

void SettingsDialog::showUsageWizard()
{
    UsageWizardDialog::showModal(this);
}

// Keeps to one notices window: an open one is found by its object name and brought to the front,
// otherwise a new one is built. The name must therefore stay the same in the lookup and in the
// creation.
void SettingsDialog::showAboutThirdPartyDialog()
{
    if (auto* existing = findChild<QDialog*>(QStringLiteral("settingsAboutThirdPartyDialog"))) {
        existing->show();
        existing->raise();
        existing->activateWindow();
        return;
    }
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("settingsAboutThirdPartyDialog"));
    ScreenshotLanguage::bindWidgetTitle(dialog, "about.thirdPartyTitle");
    // Deletes the window when it is closed, so the lookup above finds it only while it exists and
    // the next call builds a new one.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    ScreenshotNonModal::configureDialog(dialog);
    dialog->resize(640, 560);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    QLabel* thanks = boundLabel(dialog, "about.thirdPartyThanks", "settingsAboutThirdPartyThanks");
    thanks->setWordWrap(true);
    layout->addWidget(thanks);
    QPushButton* aboutQt = linkButton(dialog, trs("about.thirdPartyAboutQt"), "settingsAboutThirdPartyAboutQt");
    ScreenshotLanguage::bindWidgetText(aboutQt, "about.thirdPartyAboutQt");
    // Keeps the button no wider than its text needs, so that the empty space beside it does not
    // react to clicks.
    aboutQt->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    layout->addWidget(aboutQt, 0, Qt::AlignLeft);
    auto* body = new QTextEdit(dialog);
    body->setObjectName(QStringLiteral("settingsAboutThirdPartyBody"));
    body->setReadOnly(true);
    body->setFrameShape(QFrame::NoFrame);
    body->setLineWrapMode(QTextEdit::WidgetWidth);
    body->setFont(QFont(defaultUiFontFamily(), 10));
    layout->addWidget(body, 1);

    QString text;
    const QString appDir = QCoreApplication::applicationDirPath();
    // Tried in this order: the copy built into the program, the file beside the program, and the
    // file one folder above it. The first one with content wins.
    for (const QString& path : {QStringLiteral(":/resource/about/THIRD_PARTY_NOTICES.txt"),
                                QDir(appDir).filePath(QStringLiteral("THIRD_PARTY_NOTICES.txt")),
                                QDir(appDir).filePath(QStringLiteral("../THIRD_PARTY_NOTICES.txt"))}) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        // Trimmed before the check, so a file holding only blank lines counts as empty and the
        // next place is tried.
        text = QString::fromUtf8(file.readAll()).trimmed();
        if (!text.isEmpty())
            break;
    }
    if (text.isEmpty()) {
        text = trs("about.thirdPartyBodyFallback");
        qWarning() << "[Screenshot] THIRD_PARTY_NOTICES.txt not found for about dialog";
    }
    // Set as plain text, so angle brackets in licence texts and addresses appear as written and
    // are not read as markup.
    body->setPlainText(text);

    // The notices window is the context of this connection, so the handler goes away with it, and
    // the captured pointer is not used after that.
    connect(aboutQt, &QPushButton::clicked, dialog, [dialog] {
        // Looks for an open box first among the window's children and then among the program's
        // top-level windows, which also finds one that belongs to another parent.
        QDialog* existing = dialog->findChild<QDialog*>(QStringLiteral("settingsAboutQtDialog"));
        if (!existing) {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->objectName() == QLatin1String("settingsAboutQtDialog") && qobject_cast<QDialog*>(top)) {
                    existing = static_cast<QDialog*>(top);
                    break;
                }
            }
        }
        if (existing) {
            existing->show();
            existing->raise();
            existing->activateWindow();
            return;
        }
        // The notices window is its parent, so the box is deleted with it at the latest, or
        // earlier when it is closed itself.
        auto* box = new QMessageBox(dialog);
        box->setObjectName(QStringLiteral("settingsAboutQtDialog"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        ScreenshotLanguage::bindWidgetTitle(box, "about.qtTitle");
        box->setStandardButtons(QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
        ScreenshotNonModal::configureMessageBox(box);
        // The button exists only after setStandardButtons has created it. Its text is bound here
        // so that it follows the dialog's language and not Qt's own.
        ScreenshotLanguage::bindWidgetText(box->button(QMessageBox::Ok), "ui.ok");
        const QString logo = QStringLiteral(":/qt-project.org/qmessagebox/images/qtlogo-64.png");
        const QIcon icon(logo);
        // A missing logo is only logged, and the box is still shown with its text.
        if (icon.availableSizes().isEmpty() && icon.pixmap(64).isNull())
            qWarning() << "[Screenshot] About Qt window icon missing" << logo;
        box->setWindowIcon(icon);
        const QPixmap pixmap(logo);
        if (pixmap.isNull())
            qWarning() << "[Screenshot] About Qt logo pixmap missing" << logo;
        box->setIconPixmap(pixmap);
        const Qt::TextInteractionFlags flags =
            Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard;
        box->setTextFormat(Qt::RichText);
        box->setTextInteractionFlags(flags);
        // The version filled in is that of the Qt library loaded at run time, which can differ
        // from the one the program was built with.
        box->setText(trs("about.qtBody").arg(QString::fromLatin1(qVersion())));
        // QMessageBox has no public access to its text label, so it is found by the name Qt gives
        // it internally. If that name is not found, the box still shows its text, without wrapping
        // or links set here.
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            // Renamed only after it was found. Each box has a label of its own, so the lookup
            // works again for the next box.
            label->setObjectName(QStringLiteral("settingsAboutQtBody"));
            // Makes a click on a link open it in the browser; the interaction flags alone only
            // make links clickable.
            label->setOpenExternalLinks(true);
            label->setWordWrap(true);
            label->setTextInteractionFlags(flags);
        } else {
            qWarning() << "[Screenshot] About Qt body label missing qt_msgbox_label";
        }
        qInfo() << "[Screenshot] showing non-modal About Qt dialog, qtVersion=" << qVersion();
        // Shown without a nested event loop: the handler returns at once, and the box stays open
        // beside the other windows.
        box->show();
        box->raise();
        box->activateWindow();
    });
    // Raising and activating as well brings the window to the front, the same three steps as for
    // one that is already open.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
