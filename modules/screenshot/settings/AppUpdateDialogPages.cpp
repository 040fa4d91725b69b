// The visible side of the update dialog: its style sheet, the four pages, the product mark,
// the success badge and the changelog list parsed from the server's message.

#include "AppUpdateDialog.h"

#include "AppUpdateChecker.h"
#include "CaptureExportPaths.h"
#include "ScreenshotLanguage.h"
#include "SettingsStyledCheckBox.h"

#include <platform/SettingsFile.h>

#include <QDebug>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>

namespace {

// Fills the style sheet and the drawn fallback mark. The changelog tags repeat this value as a
// literal, so a new accent colour has to be changed there as well.
const QString kAccent = QStringLiteral("#0153e5");
const QString kAccentHover = QStringLiteral("#0147c2");

QString trs(const char* key)
{
    return ScreenshotLanguage::trSettings(key);
}

// One row of the changelog list: the word on the coloured badge, the badge's colour and the text
// beside it.
struct ChangelogItem
{
    QString tag;
    // Ends up inside a style sheet in rebuildChangelog(), so it is taken from the fixed values in
    // parseChangelog() and never from the message.
    QString color;
    QString text;
};

// The message comes from the server: it is only ever split into plain text here.
QList<ChangelogItem> parseChangelog(const QString& message)
{
    // Labels in the interface language come first, then two English ones for messages that were
    // not translated. The first match wins, so a translation equal to "New" or "Fix" does no harm.
    const std::pair<QString, QString> labels[] = {{trs("update.tagNew"), QStringLiteral("#0153e5")},
                                                  {trs("update.tagImprove"), QStringLiteral("#16a34a")},
                                                  {trs("update.tagFix"), QStringLiteral("#ea580c")},
                                                  {QStringLiteral("New"), QStringLiteral("#0153e5")},
                                                  {QStringLiteral("Fix"), QStringLiteral("#ea580c")}};
    QList<ChangelogItem> items;
    const QStringList lines = message.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& raw : lines) {
        // Also takes off the carriage return that a Windows line ending leaves after the split.
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        bool matched = false;
        for (const auto& [label, colour] : labels) {
            // An empty translation would match a line that starts with a bare colon or "[]".
            if (label.isEmpty())
                continue;
            QString rest;
            // Accepted forms are "[New] Dark mode", "New: Dark mode" and the same with a
            // full-width colon; each gives the tag "New" and the text "Dark mode". The comparison
            // is case-sensitive.
            const QString bracketed = QStringLiteral("[%1]").arg(label);
            // In the colon forms one character is cut off after the label, which fits because both
            // colons are a single QChar.
            if (line.startsWith(bracketed))
                rest = line.mid(bracketed.size());
            else if (line.startsWith(label + QStringLiteral("\uFF1A")) || line.startsWith(label + QLatin1Char(':')))
                rest = line.mid(label.size() + 1);
            else
                continue;
            // Set before the text is looked at, so a line with nothing but a label is dropped and
            // doesn't come back as a general row below.
            matched = true;
            rest = rest.trimmed();
            if (!rest.isEmpty())
                items.append({label, colour, rest});
            break;
        }
        // A line without a known label is kept whole under the general "update" tag.
        if (!matched)
            items.append({trs("update.tagUpdate"), QStringLiteral("#0153e5"), line});
    }
    // Reached for a blank message, which gets the fallback text, and for one made of bare labels,
    // which is shown as it came. The list is therefore never empty.
    if (items.isEmpty()) {
        const QString body = message.trimmed();
        items.append({trs("update.tagUpdate"), QStringLiteral("#0153e5"), body.isEmpty() ? trs("update.fallbackBody") : body});
    }
    return items;
}

// Paints the application icon, or a simple drawn mark if the icon can't be loaded. The coordinates
// assume the 44 by 44 size that addHeader() sets.
class BrandMark : public QWidget
{
public:
    using QWidget::QWidget;
    ~BrandMark() override = default;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The icon is asked for in device pixels to stay sharp on scaled screens: 44 at a ratio of
        // 1.5 gives 66.
        const int size = int(std::lround(44 * devicePixelRatioF()));
        QPixmap pixmap = QIcon(QStringLiteral(":/resource/app.ico")).pixmap(QSize(size, size), QIcon::Normal, QIcon::Off);
        if (!pixmap.isNull()) {
            // Tells the painter that these are device pixels, so 66 of them cover 44 logical ones;
            // without it the picture would run over the widget's edge.
            pixmap.setDevicePixelRatio(devicePixelRatioF());
            painter.drawPixmap(0, 0, pixmap);
            return;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(kAccent));
        // The half-pixel inset keeps the smoothed edge inside the widget. The disc and the dot
        // below share the centre (22, 22).
        painter.drawRoundedRect(QRectF(0.5, 0.5, 43, 43), 10, 10);
        painter.setBrush(QColor(0xff, 0xff, 0xff));
        painter.drawEllipse(QRectF(12, 12, 20, 20));
        painter.setBrush(QColor(0xe1, 0x1d, 0x48));
        painter.drawEllipse(QRectF(18, 18, 8, 8));
    }
};

// A white tick on a green disc, drawn for the 56 by 56 size set in buildReadyPage(); another size
// would cut it off or leave it out of centre.
class SuccessBadge : public QWidget
{
public:
    using QWidget::QWidget;
    ~SuccessBadge() override = default;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x16, 0xa3, 0x4a));
        painter.drawEllipse(QRectF(2, 2, 52, 52));
        painter.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The two strokes meet at (24.5, 37), where the round caps close the corner of the tick.
        painter.drawLine(QPointF(16, 29), QPointF(24.5, 37));
        painter.drawLine(QPointF(24.5, 37), QPointF(40, 20));
    }
};

// A white arrow above a line, drawn for the accent-coloured button. Its 16 by 16 size matches the
// icon size set there.
QIcon downloadIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xff, 0xff, 0xff), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(8, 3), QPointF(8, 11));
    painter.drawLine(QPointF(5, 8.5), QPointF(8, 11.5));
    painter.drawLine(QPointF(11, 8.5), QPointF(8, 11.5));
    painter.drawLine(QPointF(4, 13.5), QPointF(12, 13.5));
    // Painting has to be finished before the icon takes over the pixmap.
    painter.end();
    return QIcon(pixmap);
}

// The name is the selector by which applyStyleSheet() finds the label; the parent owns it.
QLabel* label(const QString& text, const char* name, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    // Left to itself QLabel detects rich text, and markup in a server message would then be
    // rendered instead of shown as characters.
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The window's width is fixed: headings and the lines below them wrap between words where a
// language needs more than one line ("Aktualisierung wird heruntergeladen").
QLabel* wrappingLabel(const QString& text, const char* name, QWidget* parent)
{
    QLabel* l = label(text, name, parent);
    l->setWordWrap(true);
    return l;
}

// As with label(), the name ties the button to its style rule. Flat buttons are the ones styled to
// look like links or plain text.
QPushButton* button(const QString& text, const char* name, QWidget* parent, bool flat = false)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(flat);
    return b;
}

// The header of the first three pages: the product mark beside a headline and lines below it.
QVBoxLayout* addHeader(QVBoxLayout* pageLayout, QWidget* page, QLabel* headline)
{
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* mark = new BrandMark(page);
    mark->setFixedSize(44, 44);
    header->addWidget(mark);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    lines->addWidget(headline);
    // The stretch gives the text column all the width beside the mark, which the wrapping labels
    // need.
    header->addLayout(lines, 1);
    pageLayout->addLayout(header);
    // Returned so that the caller can add its own lines under the headline.
    return lines;
}

// Hands back the page and, through the reference, its layout. The margins are zero because
// buildUi() already sets those of the window.
QWidget* newPage(QWidget* parent, QVBoxLayout*& layout)
{
    auto* page = new QWidget(parent);
    layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return page;
}

// The progress bar of the download and install pages, with a status line under it: what is
// done on the left, the rest on the right. A short right side ("35%") leaves its room to the
// left one.
QProgressBar* addProgressSection(QVBoxLayout* layout, QWidget* page, QLabel* left, QLabel* right, bool shortRight = false)
{
    layout->addSpacing(28);
    auto* bar = new QProgressBar(page);
    // Both bars share this name and so the same look. The paused and failed colours need the
    // updateDownloadState property too, which showDownloadState() sets on the download bar alone.
    bar->setObjectName(QStringLiteral("updateProgress"));
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    layout->addWidget(bar);
    layout->addSpacing(10);
    auto* row = new QHBoxLayout;
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    left->setWordWrap(true);
    right->setWordWrap(true);
    // The stretch factors split the row evenly, or four to one when the right side is short, so a
    // long status text wraps later.
    row->addWidget(left, shortRight ? 4 : 1);
    row->addWidget(right, 1);
    layout->addLayout(row);
    return bar;
}

} // namespace

void AppUpdateDialog::applyStyleSheet()
{
    // The rules find their widgets by object name, and a renamed widget loses its style without
    // any warning. %1 stands for the accent colour and %2 for its hover shade wherever they occur,
    // so other text in the sheet must not contain a percent sign followed by a digit.
    setStyleSheet(QStringLiteral(
                      "QDialog { background: #ffffff; }"
                      "QLabel#updateHeadline { color: #0f172a; font-size: 18px; font-weight: 700; }"
                      "QLabel#updateSub, QLabel#updateMeta { color: #64748b; font-size: 12px; }"
                      "QFrame#updateCard { background: #f8fafc; border: 1px solid #eef2f7; border-radius: 10px; }"
                      "QLabel#updateCardTitle { color: #334155; font-size: 12px; font-weight: 600; }"
                      "QLabel#updateChangeText { color: #334155; font-size: 12px; }"
                      "QLabel#updateTag { color: #ffffff; font-size: 11px; font-weight: 600; padding: 1px 6px; border-radius: 4px; }"
                      "QLabel#updateFootnote { color: #94a3b8; font-size: 11px; }"
                      "QLabel#updateReadyKey { color: #64748b; font-size: 12px; }"
                      "QLabel#updateReadyVal { color: #0f172a; font-size: 12px; }"
                      "QProgressBar#updateProgress { min-height: 10px; max-height: 10px; border: none; border-radius: 5px; background: #e5e7eb; }"
                      "QProgressBar#updateProgress::chunk { background: %1; border-radius: 5px; }"
                      "QProgressBar#updateProgress[updateDownloadState=\"paused\"]::chunk { background: #94a3b8; }"
                      "QProgressBar#updateProgress[updateDownloadState=\"failed\"]::chunk { background: #d23d52; }"
                      "QPushButton#updatePrimary { min-height: 40px; border: none; border-radius: 8px; background: %1; color: #fff; font-size: 14px; font-weight: 500; }"
                      "QPushButton#updatePrimary:hover { background: %2; }"
                      "QPushButton#updatePrimary:disabled { background: #e2e8f0; color: #94a3b8; }"
                      "QPushButton#updateSecondary { min-height: 40px; border: 1px solid #d9e0f0; border-radius: 8px; background: #fff; color: #33415c; font-size: 14px; font-weight: 500; }"
                      "QPushButton#updateSecondary:hover { border-color: %1; color: %1; background: #f7faff; }"
                      "QPushButton#updateLink, QPushButton#updateTextButton { border: none; background: transparent; color: %1; font-size: 12px; text-align: left; }"
                      "QPushButton#updateTextButton { color: #64748b; }"
                      "QPushButton#updateLink:hover { color: %2; }"
                      "QCheckBox#updateAutoCheck { spacing: 8px; color: #334155; font-size: 12px; }"
                      "QCheckBox#updateAutoCheck::indicator { width: 16px; height: 16px; }")
                      .arg(kAccent, kAccentHover));
}

void AppUpdateDialog::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    // With the fixed window width of 440 these side margins leave 392 for the pages.
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(0);
    // Must exist before the build functions run, as they use it as the parent of their pages.
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages, 1);
    // The order of these four calls gives the indexes that setPage() and currentPage() convert to
    // and from Page.
    m_pages->addWidget(buildDiscoverPage());
    m_pages->addWidget(buildDownloadPage());
    m_pages->addWidget(buildInstallingPage());
    m_pages->addWidget(buildReadyPage());
}

// Builds the frame of the offer once. The version and size lines stay empty here and are filled by
// refreshDiscoverMeta() each time present() shows an offer.
QWidget* AppUpdateDialog::buildDiscoverPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = newPage(m_pages, layout);
    QVBoxLayout* lines = addHeader(layout, page, wrappingLabel(trs("update.foundTitle"), "updateHeadline", page));
    m_versionLabel = wrappingLabel(QString(), "updateSub", page);
    m_discoverMetaLabel = wrappingLabel(QString(), "updateMeta", page);
    lines->addWidget(m_versionLabel);
    lines->addWidget(m_discoverMetaLabel);
    layout->addSpacing(18);

    auto* card = new QFrame(page);
    card->setObjectName(QStringLiteral("updateCard"));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(14, 12, 14, 12);
    cardLayout->setSpacing(10);
    cardLayout->addWidget(label(trs("update.changelog"), "updateCardTitle", card));
    // The rows get a container of their own, so rebuildChangelog() can clear its layout without
    // touching the card's title and link.
    m_changelogContainer = new QWidget(card);
    m_changelogLayout = new QVBoxLayout(m_changelogContainer);
    m_changelogLayout->setContentsMargins(0, 0, 0, 0);
    m_changelogLayout->setSpacing(8);
    cardLayout->addWidget(m_changelogContainer);
    m_fullChangelogButton = button(trs("update.fullLog"), "updateLink", card, true);
    cardLayout->addWidget(m_fullChangelogButton, 0, Qt::AlignLeft);
    layout->addWidget(card);
    layout->addSpacing(16);

    // The check box and the skip link share no row: the box's label alone nearly fills the
    // dialog's width in English and the link would cover it.
    m_autoDownloadCheck = new SettingsUi::SettingsStyledCheckBox(trs("update.autoDownload"), page);
    m_autoDownloadCheck->setObjectName(QStringLiteral("updateAutoCheck"));
    m_autoDownloadCheck->setWrapsText(true); // "… herunterladen (empfohlen)" takes two lines
    layout->addWidget(m_autoDownloadCheck);
    QPushButton* skip = button(trs("update.skipVersion"), "updateLink", page, true);
    layout->addWidget(skip, 0, Qt::AlignRight);
    layout->addSpacing(16);

    QPushButton* primary = button(QStringLiteral("  ") + trs("update.upgradeNow"), "updatePrimary", page);
    primary->setIcon(downloadIcon());
    primary->setIconSize(QSize(16, 16));
    layout->addWidget(primary);
    layout->addSpacing(10);
    QPushButton* later = button(trs("update.later"), "updateSecondary", page);
    layout->addWidget(later);
    // Takes up the spare height, so the content stays together at the top of the page.
    layout->addStretch(1);

    connect(m_fullChangelogButton, &QPushButton::clicked, this, &AppUpdateDialog::onOpenChangelog);
    connect(skip, &QPushButton::clicked, this, &AppUpdateDialog::onSkipVersion);
    connect(primary, &QPushButton::clicked, this, &AppUpdateDialog::onUpgradeNow);
    connect(later, &QPushButton::clicked, this, &AppUpdateDialog::onRemindLater);
    // Saves the choice at once, with no further confirmation. syncAutoDownloadCheck() blocks this
    // signal while it loads the stored value.
    connect(m_autoDownloadCheck, &QCheckBox::toggled, this, [](bool on) {
        SettingsFile settings(screenshotSettingsPath());
        settings.setValue(QStringLiteral("settings/autoUpgrade"), on);
        // Forces the write now, so the status below speaks of this change and a failure gets
        // logged.
        settings.sync();
        if (settings.status() != QSettings::NoError)
            qWarning() << "[Screenshot] automatic download setting not saved:" << settings.fileName() << settings.status();
    });
    return page;
}

// The texts set here are starting values; showDownloadState() changes the heading, the source line
// and the button as the download goes on.
QWidget* AppUpdateDialog::buildDownloadPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = newPage(m_pages, layout);
    m_downloadHeadline = wrappingLabel(trs("update.downloading"), "updateHeadline", page);
    QVBoxLayout* lines = addHeader(layout, page, m_downloadHeadline);
    m_downloadSourceLabel = wrappingLabel(QString(), "updateSub", page);
    lines->addWidget(m_downloadSourceLabel);
    // A placeholder that onUpgradeNow() replaces before the download begins.
    m_downloadSizeLabel = label(QStringLiteral("0 / 0 MB (0%)"), "updateMeta", page);
    m_downloadTimeLabel = label(QString(), "updateMeta", page);
    m_downloadProgressBar = addProgressSection(layout, page, m_downloadSizeLabel, m_downloadTimeLabel);
    m_downloadErrorLabel = wrappingLabel(QString(), "updateError", page);
    m_downloadErrorLabel->setStyleSheet(QStringLiteral("color:#d23d52;"));
    // A hidden widget takes no room in the layout, so the page has no gap until onUpgradeFailed()
    // shows a reason.
    m_downloadErrorLabel->hide();
    layout->addWidget(m_downloadErrorLabel);
    layout->addSpacing(20);
    // Kept in a member because the same button later reads resume, retry or download from the
    // website; onPauseOrResume() works out which one applies.
    m_pauseButton = button(trs("update.pause"), "updateSecondary", page);
    layout->addWidget(m_pauseButton);
    layout->addSpacing(8);
    QPushButton* cancel = button(trs("update.cancelDownload"), "updateTextButton", page, true);
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    QLabel* footnote = wrappingLabel(trs("update.pauseHint"), "updateFootnote", page);
    footnote->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(footnote);
    connect(m_pauseButton, &QPushButton::clicked, this, &AppUpdateDialog::onPauseOrResume);
    connect(cancel, &QPushButton::clicked, this, &AppUpdateDialog::onCancelDownload);
    return page;
}

// Has no buttons and no connections: the page is driven by the timer that
// startApplyUpdateProgress() starts, and it is left without the user's doing.
QWidget* AppUpdateDialog::buildInstallingPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = newPage(m_pages, layout);
    // Replaced by startApplyUpdateProgress() before the page comes up, as are the subtitle, the
    // status and the percentage.
    m_installTitleLabel = wrappingLabel(trs("update.installingTitle"), "updateHeadline", page);
    QVBoxLayout* lines = addHeader(layout, page, m_installTitleLabel);
    m_installSubtitleLabel = wrappingLabel(QString(), "updateSub", page);
    lines->addWidget(m_installSubtitleLabel);
    m_installStatusLabel = label(trs("update.preparing"), "updateMeta", page);
    m_installPercentLabel = label(QString(), "updateMeta", page);
    m_installProgressBar = addProgressSection(layout, page, m_installStatusLabel, m_installPercentLabel, true);
    layout->addStretch(1);
    return page;
}

// Has a centred badge in place of the shared header, and a card with two rows that
// refreshReadyMeta() fills.
QWidget* AppUpdateDialog::buildReadyPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = newPage(m_pages, layout);
    auto* badgeRow = new QHBoxLayout;
    badgeRow->addStretch(1);
    auto* badge = new SuccessBadge(page);
    // The size that SuccessBadge draws for.
    badge->setFixedSize(56, 56);
    badgeRow->addWidget(badge);
    badgeRow->addStretch(1);
    layout->addLayout(badgeRow);
    layout->addSpacing(14);
    QLabel* readyHeadline = wrappingLabel(trs("update.readyToInstall"), "updateHeadline", page);
    readyHeadline->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(readyHeadline);
    layout->addSpacing(18);

    auto* card = new QFrame(page);
    card->setObjectName(QStringLiteral("updateCard"));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(14, 12, 14, 12);
    cardLayout->setSpacing(10);
    // Creates a row and stores its value label in the member passed by reference, so
    // refreshReadyMeta() can reach it later. The lambda is used up within this function, so
    // capturing the two pointers by value is enough.
    auto addRow = [card, cardLayout](const QString& key, QLabel*& value) {
        auto* row = new QHBoxLayout;
        row->addWidget(label(key, "updateReadyKey", card), 0, Qt::AlignTop);
        value = label(QString(), "updateReadyVal", card);
        value->setWordWrap(true);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The value takes the width that the key leaves and wraps there, aligned to the right.
        row->addWidget(value, 1);
        cardLayout->addLayout(row);
    };
    addRow(trs("update.package"), m_readyPackageLabel);
    addRow(trs("update.downloadedTime"), m_readyTimeLabel);
    layout->addWidget(card);
    layout->addSpacing(18);
    QPushButton* launch = button(trs("update.installAndRestart"), "updatePrimary", page);
    // Enter installs: the page asks one thing.
    launch->setDefault(true);
    layout->addWidget(launch);
    layout->addSpacing(10);
    QPushButton* notNow = button(trs("update.laterShort"), "updateSecondary", page);
    layout->addWidget(notNow);
    layout->addStretch(1);
    connect(launch, &QPushButton::clicked, this, &AppUpdateDialog::onRestartNow);
    connect(notNow, &QPushButton::clicked, this, &AppUpdateDialog::onLaterReady);
    return page;
}

// Throws away the rows of the previous offer and builds new ones, since the dialog is kept and may
// be shown again with another result.
void AppUpdateDialog::rebuildChangelog(const AppUpdateCheckResult& result)
{
    if (!m_changelogLayout)
        return;
    // Taking the first item until none is left empties the layout; takeAt() then returns null,
    // which ends the loop.
    while (QLayoutItem* item = m_changelogLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater() takes effect once control is back in the event loop. Until then an old
            // row that wasn't hidden would still show among the new ones.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() passes the item to the caller, and deleting the item doesn't delete its widget,
        // so the two are disposed of separately.
        delete item;
    }
    for (const ChangelogItem& entry : parseChangelog(result.message)) {
        auto* row = new QWidget(m_changelogContainer);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        QLabel* tag = label(entry.tag, "updateTag", row);
        // The colour differs from row to row, so each tag carries its own sheet, which has to
        // repeat the padding and font it wants.
        tag->setStyleSheet(QStringLiteral("QLabel#updateTag { background:%1; color:#fff; border-radius:4px; padding:1px 6px; "
                                          "font-size:11px; font-weight:600; }")
                               .arg(entry.color));
        // A fixed height with top alignment keeps the badge beside the first line when the text
        // wraps over several.
        tag->setFixedHeight(20);
        rowLayout->addWidget(tag, 0, Qt::AlignTop);
        QLabel* text = label(entry.text, "updateChangeText", row);
        text->setWordWrap(true);
        rowLayout->addWidget(text, 1);
        m_changelogLayout->addWidget(row);
    }
    // The link does its work through the checker, so it is hidden when there is none.
    if (m_fullChangelogButton)
        m_fullChangelogButton->setVisible(m_checker != nullptr);
}
