/*
 * Builds and runs a frameless introduction window of fixed size that pages through four screens
 * and ends in accept or reject. The constructor reads the shortcuts, builds all pages once,
 * applies the style sheet, aligns the hint columns and only then opens the first page. goToPage is
 * the route between pages: it stores the index, from which the title, step counter and buttons are
 * refreshed. An event filter on the dialog and its descendants lets the user move the window by
 * its blank areas. The page index, the shortcut texts and the drag flag with its offset are the
 * state these paths share.
 */
#include "UsageWizardDialog.h"

#include "CaptureExportPaths.h"
#include "HotkeyKeyText.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"
#include "ScreenshotStyle.h"
#include "ScreenshotTranslucency.h"
#include "SettingsTitleBarButton.h"
#include "SettingsWindowSurface.h"
#include "StoredShortcutActions.h"

#include <velkit/VelkitStyle.h>

#include <platform/SettingsFile.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace {

// The log texts in showEvent and resizeEvent spell out 720 x 480 themselves, so they have to
// change together with these two constants.
constexpr int kWidth = 720;
constexpr int kHeight = 480;
constexpr int kPageCount = 4;
const QColor kAccent(0x01, 0x53, 0xe5);

// One wizard page: the translation key of its title, looked up again whenever a page is opened,
// and the resource path of the icon in its header.
struct PageSpec
{
    const char* titleKey;
    const char* icon;
};

// Indexed by m_pageIndex, so the order here must match the order in which buildUi adds the pages
// to m_pages. Swapping two rows alone would put the wrong title over a page.
constexpr PageSpec kPageSpecs[kPageCount] = {
    {"wizard.page1.title", ":/resource/icons/wizard/wizard-tray.svg"},
    {"wizard.page2.title", ":/resource/icons/wizard/wizard-keyboard.svg"},
    {"wizard.page3.title", ":/resource/icons/wizard/wizard-annotate.svg"},
    {"wizard.page4.title", ":/resource/icons/wizard/wizard-record.svg"},
};

QString trs(const char* key)
{
    return ScreenshotLanguage::trSettings(key);
}

// Sizes are in pixels rather than points, which keeps the text in proportion to a window whose
// size is fixed in pixels too.
QFont uiFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font(defaultUiFontFamily());
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// The name becomes the object name, by which style sheet rules and findChild can select the label.
QLabel* textLabel(const QString& text, const char* name, QWidget* parent, int pixelSize,
                  QFont::Weight weight = QFont::Normal)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(uiFont(pixelSize, weight));
    return label;
}

// box is the label's fixed size and icon the size of the drawing centred in it: 80 and 36 leave 22
// pixels free on each side.
QLabel* iconLabel(const QString& path, const char* name, QWidget* parent, int box, int icon)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFixedSize(box, box);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(UsageWizardDialog::renderSvgIcon(path, QSize(icon, icon), kAccent));
    return label;
}

// Returns the page and hands its new layout back through the reference. buildUi passes the same
// variable for each page, so after a call it refers to the latest page only.
QWidget* pageWidget(QWidget* parent, const char* name, int bottom, int spacing, QVBoxLayout*& layout)
{
    auto* page = new QWidget(parent);
    page->setObjectName(QString::fromLatin1(name));
    layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 8, 0, bottom);
    layout->setSpacing(spacing);
    return page;
}

} // namespace

void UsageWizardDialog::showModal(QWidget*)
{
    qInfo() << "[Screenshot] usage wizard disabled";
}

// An action key other than these two yields an empty string. The comparison is case-sensitive.
QString UsageWizardDialog::defaultShortcutForAction(const QString& actionKey)
{
    if (actionKey == QLatin1String("screenshot"))
        return QStringLiteral("Alt+Q");
    if (actionKey == QLatin1String("custom_screenshot"))
        return QStringLiteral("Alt+W");
    return {};
}

// The order matters: goToPage fills the key chips from m_shortcuts, so the shortcuts are loaded
// first, and alignShortcutHints measures widgets that buildUi creates and the style sheet pads.
UsageWizardDialog::UsageWizardDialog(QWidget* parent)
    : QDialog(parent)
{
    loadShortcutDisplay();
    m_pageIndex = 0;
    setWindowTitle(trs("wizard.windowTitle"));
    setObjectName(QStringLiteral("usageWizardDialog"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setModal(false);
    applyTranslucentBackgroundIfAvailable(this);
    setAutoFillBackground(false);
    setFixedSize(kWidth, kHeight);
    buildUi();
    applyScreenshotStyleSheet(this);
    alignShortcutHints();
    ScreenshotNonModal::configureDialog(this);
    goToPage(0);
}

UsageWizardDialog::~UsageWizardDialog() = default;

void UsageWizardDialog::loadShortcutDisplay()
{
    // Defaults go in first so that an action without a usable stored row still shows a shortcut.
    m_shortcuts.screenshot = defaultShortcutForAction(QStringLiteral("screenshot"));
    m_shortcuts.customScreenshot = defaultShortcutForAction(QStringLiteral("custom_screenshot"));
    SettingsFile settings(screenshotSettingsPath());
    for (const StoredShortcutActions::Entry& entry : StoredShortcutActions::read(settings)) {
        // The stored text is brought to its portable form and then to the display form. If nothing
        // displayable comes out, the row is skipped and the value set so far stays.
        const QString shortcut = HotkeyKeyText::displayText(HotkeyKeyText::portableFromStored(entry.shortcut));
        if (shortcut.isEmpty())
            continue;
        // Rows for other actions are ignored, and when an action occurs twice the later row wins.
        // A single custom_screenshot row changes only that card, while the other keeps Alt+Q.
        if (entry.actionKey == QLatin1String("screenshot"))
            m_shortcuts.screenshot = shortcut;
        else if (entry.actionKey == QLatin1String("custom_screenshot"))
            m_shortcuts.customScreenshot = shortcut;
    }
}

// Cuts a shortcut text into the labels of its key chips: "Ctrl + Shift + A" becomes Ctrl, Shift
// and A. An empty or blank text gives an empty list.
QList<QString> UsageWizardDialog::splitShortcutKeys(const QString& text)
{
    QString normalized = text;
    // U+FF0B is the full-width plus sign; it is turned into the ASCII one so that both separate
    // keys.
    normalized.replace(QChar(0xFF0B), QLatin1Char('+'));
    normalized.remove(QLatin1Char(' '));
    QList<QString> keys;
    for (const QString& part : normalized.split(QLatin1Char('+'), Qt::SkipEmptyParts))
        keys.append(part.trimmed());
    // A text made only of separators, such as "+", leaves no parts, so it is kept whole as a
    // single key.
    if (keys.isEmpty() && !text.trimmed().isEmpty())
        keys.append(text.trimmed());
    return keys;
}

// Draws the SVG and then recolours it, using only its shape and transparency; the file's own
// colours are lost. If the file can't be loaded the result is a transparent pixmap of the
// requested size, so the label keeps its place without an icon.
QPixmap UsageWizardDialog::renderSvgIcon(const QString& path, const QSize& size, const QColor& colour)
{
    QPixmap pixmap(size);
    // A new pixmap's contents are undefined, and the recolouring below relies on the alpha being
    // zero wherever the icon draws nothing.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
        qWarning() << "[UsageWizard] failed to load SVG:" << path;
        return pixmap;
    }
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    // SourceIn keeps the alpha already in the pixmap and replaces the colour. A half-transparent
    // edge pixel becomes half-transparent accent, and empty pixels stay empty. Set before render,
    // it would leave nothing visible on the cleared pixmap.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), colour);
    return pixmap;
}

void UsageWizardDialog::buildUi()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* surface = new SettingsUi::SettingsWindowSurface(this);
    surface->setObjectName(QStringLiteral("usageWizardSurface"));
    auto* surfaceLayout = new QVBoxLayout(surface);
    // Keeps the body one pixel away from the surface's edge. With the body's side margins of 36,
    // the pages get 720 - 2 - 72 = 646 pixels of width.
    surfaceLayout->setContentsMargins(1, 1, 1, 1);
    surfaceLayout->setSpacing(0);
    root->addWidget(surface);

    auto* body = new QWidget(surface);
    body->setObjectName(QStringLiteral("usageWizardBody"));
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(36, 24, 36, 20);
    bodyLayout->setSpacing(0);
    surfaceLayout->addWidget(body);

    m_headerBar = new QWidget(body);
    m_headerBar->setObjectName(QStringLiteral("usageWizardHeaderBar"));
    auto* headerLayout = new QVBoxLayout(m_headerBar);
    headerLayout->setContentsMargins(0, 0, 0, 16);
    headerLayout->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(10);
    top->addStretch(1);
    // Created empty, like the page title below; refreshPageContent writes both texts when a page
    // is opened.
    m_stepIndicator = textLabel(QString(), "usageWizardStepIndicator", m_headerBar, 12);
    top->addWidget(m_stepIndicator, 0, Qt::AlignVCenter);
    m_closeButton = new SettingsUi::SettingsTitleBarButton(SettingsUi::SettingsTitleBarButton::Kind::Close, m_headerBar);
    m_closeButton->setObjectName(QStringLiteral("usageWizardCloseButton"));
    m_closeButton->setToolTip(trs("window.close"));
    top->addWidget(m_closeButton, 0, Qt::AlignVCenter);
    headerLayout->addLayout(top);
    m_pageTitle = textLabel(QString(), "usageWizardPageTitle", m_headerBar, 22, QFont::DemiBold);
    m_pageTitle->setWordWrap(true);
    // Mouse events pass through the title to the header bar beneath it, so pressing on the text
    // counts as pressing the bar.
    m_pageTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerLayout->addWidget(m_pageTitle);
    bodyLayout->addWidget(m_headerBar);

    m_pages = new QStackedWidget(body);
    m_pages->setObjectName(QStringLiteral("usageWizardPages"));
    // Auto-fill paints with the palette's Window role, so that role is set to white along with it.
    m_pages->setAutoFillBackground(true);
    QPalette palette = m_pages->palette();
    palette.setColor(QPalette::All, QPalette::Window, Qt::white);
    m_pages->setPalette(palette);
    bodyLayout->addWidget(m_pages, 1);

    QVBoxLayout* layout = nullptr;
    QWidget* tray = pageWidget(m_pages, "usageWizardTrayPage", 12, 20, layout);
    layout->addWidget(createCenteredIconHeader(QString::fromLatin1(kPageSpecs[0].icon), "wizard.page1.subtitle"), 0,
                      Qt::AlignHCenter);
    auto* items = new QVBoxLayout;
    items->setSpacing(14);
    // The index is part of the translation key, as in "wizard.page1.item1". The temporary byte
    // array behind constData lives until the whole statement ends, so the pointer is valid during
    // the lookup.
    for (int i = 1; i <= 3; ++i)
        items->addWidget(createNumberedItem(i, trs(QStringLiteral("wizard.page1.item%1").arg(i).toLatin1().constData()), false));
    layout->addLayout(items);
    layout->addStretch(1);
    m_pages->addWidget(tray);

    QWidget* shortcuts = pageWidget(m_pages, "usageWizardShortcutsPage", 12, 20, layout);
    layout->addWidget(createInlineIconHeader(QString::fromLatin1(kPageSpecs[1].icon), "wizard.page2.description"));
    auto* cards = new QHBoxLayout;
    cards->setSpacing(16);
    // The call also stores the card's empty key host in the member passed to it;
    // refreshPageContent puts the chips there later.
    cards->addWidget(createShortcutCard(trs("wizard.page2.cardScreenshot"), m_screenshotKeysHost));
    cards->addWidget(createShortcutCard(trs("wizard.page2.cardCustomScreenshot"), m_customKeysHost));
    layout->addLayout(cards);
    layout->addWidget(createInfoTip(trs("wizard.page2.tip"), QStringLiteral(":/resource/icons/wizard/wizard-tip-settings.svg")));
    layout->addStretch(1);
    m_pages->addWidget(shortcuts);

    QWidget* annotate = pageWidget(m_pages, "usageWizardAnnotatePage", 12, 20, layout);
    layout->addWidget(createInlineIconHeader(QString::fromLatin1(kPageSpecs[2].icon), "wizard.page3.description"));
    layout->addWidget(createToolGrid());
    auto* hints = new QVBoxLayout;
    hints->setSpacing(12);
    hints->addWidget(createShortcutHint({QStringLiteral("Esc")}, trs("wizard.page3.hintEsc")));
    // In the UI language's key names ("Strg" in German), as the shortcut fields show them.
    hints->addWidget(createShortcutHint(splitShortcutKeys(HotkeyKeyText::displayText(QStringLiteral("Ctrl+C"))),
                                        trs("wizard.page3.hintCopy")));
    layout->addLayout(hints);
    layout->addStretch(1);
    m_pages->addWidget(annotate);

    QWidget* record = pageWidget(m_pages, "usageWizardRecordPage", 8, 16, layout);
    layout->addWidget(createInlineIconHeader(QString::fromLatin1(kPageSpecs[3].icon), "wizard.page4.description"));
    auto* steps = new QVBoxLayout;
    steps->setSpacing(12);
    for (int i = 1; i <= 3; ++i)
        steps->addWidget(createNumberedItem(i, trs(QStringLiteral("wizard.page4.step%1").arg(i).toLatin1().constData()), true));
    layout->addLayout(steps);
    layout->addWidget(createInfoTip(trs("wizard.page4.tip"), QStringLiteral(":/resource/icons/wizard/wizard-tip-info.svg")));
    layout->addStretch(1);
    m_pages->addWidget(record);

    auto* divider = new QFrame(body);
    divider->setObjectName(QStringLiteral("usageWizardDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    divider->setFixedHeight(1);
    bodyLayout->addWidget(divider);

    auto* nav = new QHBoxLayout;
    nav->setContentsMargins(0, 16, 0, 0);
    nav->setSpacing(12);
    m_skipButton = new QPushButton(trs("wizard.skip"), body);
    m_skipButton->setObjectName(QStringLiteral("usageWizardSkipButton"));
    m_skipButton->setFlat(true);
    m_skipButton->setCursor(Qt::PointingHandCursor);
    m_backButton = new QPushButton(trs("wizard.back"), body);
    m_backButton->setObjectName(QStringLiteral("usageWizardBackButton"));
    m_backButton->setFixedHeight(36);
    m_backButton->setMinimumWidth(88);
    m_nextButton = new QPushButton(trs("wizard.next"), body);
    m_nextButton->setObjectName(QStringLiteral("usageWizardNextButton"));
    m_nextButton->setFixedHeight(36);
    m_nextButton->setMinimumWidth(108);
    nav->addWidget(m_skipButton, 0, Qt::AlignLeft | Qt::AlignVCenter);
    nav->addStretch(1);
    nav->addWidget(m_backButton);
    nav->addWidget(m_nextButton);
    bodyLayout->addLayout(nav);

    // Raised so that the border stays above the body, which was added to the same surface. The
    // layout has not run for a shown window yet, so showEvent sets the geometry again.
    if (auto* overlay = surface->findChild<QWidget*>(QStringLiteral("settingsWindowBorderOverlay"))) {
        overlay->setGeometry(surface->rect());
        overlay->clearMask();
        overlay->raise();
    }
    // Closing ends with Rejected, whereas Skip goes through finishWizard and ends with Accepted,
    // the same result as finishing the last page.
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_skipButton, &QPushButton::clicked, this, &UsageWizardDialog::finishWizard);
    connect(m_backButton, &QPushButton::clicked, this, [this] {
        if (m_pageIndex > 0)
            goToPage(m_pageIndex - 1);
    });
    connect(m_nextButton, &QPushButton::clicked, this, [this] {
        // On the last page, index 3, the button finishes the wizard. updateNavButtons uses the
        // same condition for its label, so the two must change together.
        if (m_pageIndex >= kPageCount - 1)
            accept();
        else
            goToPage(m_pageIndex + 1);
    });
    installBlankAreaDragFilters();
}

// The parent given here is provisional, as in the other create functions: adding the returned
// widget to a page's layout moves it under that page.
QWidget* UsageWizardDialog::createCenteredIconHeader(const QString& iconPath, const char* textKey)
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("usageWizardIconHeader"));
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addWidget(iconLabel(iconPath, "usageWizardIconHero", header, 80, 36), 0, Qt::AlignHCenter);
    QLabel* subtitle = textLabel(trs(textKey), "usageWizardSubtitleStrong", header, 14, QFont::Medium);
    subtitle->setWordWrap(true);
    subtitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The page's whole width, as wide as the body leaves it.
    layout->addWidget(subtitle);
    return header;
}

QWidget* UsageWizardDialog::createInlineIconHeader(const QString& iconPath, const char* textKey)
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("usageWizardInlineHeader"));
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Aligned to the top so that the icon stays beside the first lines when the wrapped text grows
    // taller than its 56-pixel box.
    layout->addWidget(iconLabel(iconPath, "usageWizardIconInline", header, 56, 28), 0, Qt::AlignTop);
    QLabel* text = textLabel(trs(textKey), "usageWizardSubtitle", header, 14);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(text, 1);
    return header;
}

// stepCard chooses the object name and the inner margins: a step card gets 14 by 10 pixels of
// padding, a plain item none.
QWidget* UsageWizardDialog::createNumberedItem(int number, const QString& text, bool stepCard)
{
    auto* item = new QWidget(this);
    item->setObjectName(stepCard ? QStringLiteral("usageWizardStepCard") : QStringLiteral("usageWizardNumberedItem"));
    auto* layout = new QHBoxLayout(item);
    const int m = stepCard ? 14 : 0;
    // 10 px: the three cards and the tip fit the page with lines of Chinese height.
    const int v = stepCard ? 10 : 0;
    layout->setContentsMargins(m, v, m, v);
    layout->setSpacing(12);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QLabel* badge = textLabel(QString::number(number), "usageWizardNumberBadge", item, 12, QFont::DemiBold);
    badge->setFixedSize(22, 22);
    badge->setAlignment(Qt::AlignCenter);
    layout->addWidget(badge);
    QLabel* label = textLabel(text, "usageWizardNumberedItemText", item, 13);
    // Markup in the text is interpreted, so callers should pass translated texts only; anything
    // from outside would have to be escaped first.
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return item;
}

// keysHost is an output: it receives a new widget without a layout, owned by the card. The card
// shows no keys until refreshPageContent gives the host its chips.
QWidget* UsageWizardDialog::createShortcutCard(const QString& title, QWidget*& keysHost)
{
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("usageWizardShortcutCard"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);
    layout->addWidget(textLabel(title, "usageWizardShortcutCardTitle", card, 12));
    keysHost = new QWidget(card);
    keysHost->setObjectName(QStringLiteral("usageWizardShortcutKeysHost"));
    layout->addWidget(keysHost);
    return card;
}

QWidget* UsageWizardDialog::createInfoTip(const QString& text, const QString& iconPath)
{
    auto* tip = new QWidget(this);
    tip->setObjectName(QStringLiteral("usageWizardInfoTip"));
    auto* layout = new QHBoxLayout(tip);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);
    layout->addWidget(iconLabel(iconPath, "usageWizardInfoTipIcon", tip, 16, 16), 0, Qt::AlignTop);
    QLabel* label = textLabel(text, "usageWizardInfoTipText", tip, 12);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return tip;
}

QWidget* UsageWizardDialog::createToolGrid()
{
    auto* grid = new QWidget(this);
    grid->setObjectName(QStringLiteral("usageWizardToolGrid"));
    auto* layout = new QHBoxLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const std::pair<const char*, const char*> tools[] = {{"wizard-tool-rect.svg", "wizard.page3.toolRect"},
                                                         {"wizard-tool-arrow.svg", "wizard.page3.toolArrow"},
                                                         {"wizard-tool-pen.svg", "wizard.page3.toolPen"},
                                                         {"wizard-tool-text.svg", "wizard.page3.toolText"}};
    // Each pair holds a file name, completed here with the resource folder, and the translation
    // key of the tool's label.
    for (const auto& [file, key] : tools)
        layout->addWidget(createToolItem(QStringLiteral(":/resource/icons/wizard/") + QString::fromLatin1(file), trs(key)));
    return grid;
}

QWidget* UsageWizardDialog::createToolItem(const QString& iconPath, const QString& label)
{
    auto* item = new QWidget(this);
    item->setObjectName(QStringLiteral("usageWizardToolItem"));
    auto* layout = new QVBoxLayout(item);
    layout->setContentsMargins(0, 10, 0, 8);
    layout->setSpacing(6);
    layout->setAlignment(Qt::AlignCenter);
    layout->addWidget(iconLabel(iconPath, "usageWizardToolItemIcon", item, 22, 22), 0, Qt::AlignHCenter);
    QLabel* text = textLabel(label, "usageWizardToolItemLabel", item, 11);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    return item;
}

void UsageWizardDialog::alignShortcutHints()
{
    // The descriptions start in one column, whatever width the keys before them take; measured
    // with the style sheet's padding on the chips.
    QList<QWidget*> keyColumns;
    int width = 0;
    for (QWidget* hint : findChildren<QWidget*>(QStringLiteral("usageWizardShortcutHint"))) {
        // Looks inside the hints only, so the chip rows on the shortcut cards neither affect the
        // width nor get fixed to it.
        QWidget* keys = hint->findChild<QWidget*>(QStringLiteral("usageWizardKeyChipRow"));
        if (!keys)
            continue;
        // Style sheet fonts and padding are normally applied when a widget is first shown.
        // Polishing now makes the size hint below include them; without it the columns would come
        // out too narrow for padded chips.
        for (QWidget* chip : keys->findChildren<QWidget*>())
            chip->ensurePolished();
        keys->ensurePolished();
        width = qMax(width, keys->sizeHint().width());
        keyColumns << keys;
    }
    // A second pass, because the widest row is known only after all have been measured. The Esc
    // row is thereby stretched to the width of the longer Ctrl+C row.
    for (QWidget* keys : std::as_const(keyColumns))
        keys->setFixedWidth(width);
}

QWidget* UsageWizardDialog::createShortcutHint(const QList<QString>& keys, const QString& text)
{
    auto* hint = new QWidget(this);
    hint->setObjectName(QStringLiteral("usageWizardShortcutHint"));
    auto* layout = new QHBoxLayout(hint);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(createKeyChipRow(keys), 0, Qt::AlignVCenter);
    layout->addWidget(textLabel(text, "usageWizardShortcutHintLabel", hint, 13), 1);
    return hint;
}

// Puts a plus sign between neighbouring chips, so three keys give three chips and two signs. An
// empty list gives an empty row.
QWidget* UsageWizardDialog::createKeyChipRow(const QList<QString>& keys)
{
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("usageWizardKeyChipRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int i = 0; i < keys.size(); ++i) {
        if (i > 0)
            layout->addWidget(textLabel(QStringLiteral("+"), "usageWizardKeyPlus", row, 13));
        QLabel* chip = textLabel(keys.at(i), "usageWizardKeyChip", row, 13, QFont::DemiBold);
        // Key names are shown literally; with automatic format detection a name that looks like
        // markup could be rendered as such.
        chip->setTextFormat(Qt::PlainText);
        chip->setAlignment(Qt::AlignCenter);
        layout->addWidget(chip);
    }
    return row;
}

// Out-of-range indexes are clamped: -1 opens page 0 and 7 opens page 3. The index is stored first
// because the two refresh calls read it, and the drag filters come last because refreshing creates
// new chip widgets that don't have them yet.
void UsageWizardDialog::goToPage(int index)
{
    m_pageIndex = qBound(0, index, kPageCount - 1);
    if (m_pages)
        m_pages->setCurrentIndex(m_pageIndex);
    refreshPageContent();
    updateNavButtons();
    installBlankAreaDragFilters();
}

void UsageWizardDialog::finishWizard()
{
    accept();
}

// Rewrites the title and counter for the current page and rebuilds the chips on both shortcut
// cards, whichever page is open. The counter is one-based: index 0 reads as step 1 of 4.
void UsageWizardDialog::refreshPageContent()
{
    if (m_pageTitle)
        m_pageTitle->setText(trs(kPageSpecs[m_pageIndex].titleKey));
    if (m_stepIndicator)
        m_stepIndicator->setText(trs("wizard.stepIndicator").arg(m_pageIndex + 1).arg(kPageCount));
    const std::pair<QWidget*, QString> hosts[] = {{m_screenshotKeysHost, m_shortcuts.screenshot},
                                                  {m_customKeysHost, m_shortcuts.customScreenshot}};
    for (const auto& [host, text] : hosts) {
        if (!host) {
            qWarning() << "[UsageWizard] replaceKeysHost aborted: shortcut-keys host is null";
            continue;
        }
        // A widget accepts a new layout only when it has none, so the old one is emptied and
        // deleted first.
        if (QLayout* old = host->layout()) {
            while (QLayoutItem* item = old->takeAt(0)) {
                if (QWidget* widget = item->widget()) {
                    // deleteLater acts only once control returns to the event loop; hiding the old
                    // chips at once keeps them from showing together with the new ones.
                    widget->hide();
                    widget->deleteLater();
                }
                // takeAt hands over ownership of the layout item but not of its widget, so the two
                // are disposed of separately.
                delete item;
            }
            delete old;
        }
        auto* layout = new QHBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        QWidget* chips = createKeyChipRow(splitShortcutKeys(text));
        chips->setParent(host);
        layout->addWidget(chips);
    }
}

void UsageWizardDialog::updateNavButtons()
{
    if (m_skipButton)
        m_skipButton->setEnabled(true);
    if (m_backButton)
        m_backButton->setEnabled(m_pageIndex > 0);
    if (m_nextButton)
        m_nextButton->setText(m_pageIndex >= kPageCount - 1 ? trs("wizard.finish") : trs("wizard.next"));
}

void UsageWizardDialog::updateCloseButton()
{
    if (m_closeButton)
        m_closeButton->update();
}

// Mouse events go to the child under the cursor, so the filter has to sit on each descendant, not
// just on the dialog. A property marks widgets already handled, which makes repeated calls pick up
// only new ones.
void UsageWizardDialog::installBlankAreaDragFilters()
{
    const QList<QWidget*> widgets = findChildren<QWidget*>();
    // findChildren doesn't return the dialog itself. It needs the filter too, because during a
    // drag the mouse grab sends the events to it.
    if (!property("_lmWizardDragFilter").toBool()) {
        installEventFilter(this);
        setProperty("_lmWizardDragFilter", true);
    }
    for (QWidget* widget : widgets) {
        if (widget->property("_lmWizardDragFilter").toBool())
            continue;
        widget->installEventFilter(this);
        widget->setProperty("_lmWizardDragFilter", true);
    }
}

bool UsageWizardDialog::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Any of these events can mean the button's release will never arrive here. The drag is ended,
    // and the event still continues on its normal way.
    if (m_dragging && (type == QEvent::Hide || type == QEvent::WindowDeactivate || type == QEvent::UngrabMouse))
        endWindowDrag();
    if (handleWindowDragMouseEvent(watched, event))
        return true;
    return QDialog::eventFilter(watched, event);
}

// Returns true when the event was used for dragging and must not reach the watched widget. A drag
// runs from a left press on a blank area, through moves, to the left release.
bool UsageWizardDialog::handleWindowDragMouseEvent(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
        return false;
    // This cast is valid only because the check above let nothing but mouse events through.
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint global = mouse->globalPosition().toPoint();
    if (m_dragging) {
        // A second left press during a drag suggests that the release was missed. The grab sent
        // this press to the dialog, so the button really under the cursor is looked up and clicked
        // on its behalf. If there is none, control falls through and the press may start a new
        // drag.
        if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            endWindowDrag();
            for (QWidget* w = QApplication::widgetAt(global); w; w = w->parentWidget()) {
                if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                    const QPointer<QAbstractButton> guard(button);
                    // Queued so that the click runs after this event has been handled, since it
                    // may change the page or close the dialog. The guarded pointer covers a button
                    // deleted in the meantime.
                    QMetaObject::invokeMethod(this, [guard] { if (guard) guard->click(); }, Qt::QueuedConnection);
                    return true;
                }
            }
        } else if (type == QEvent::MouseButtonRelease) {
            // Releasing another button leaves the drag running.
            if (mouse->button() != Qt::LeftButton)
                return false;
            endWindowDrag();
            return true;
        } else if (type == QEvent::MouseMove) {
            // A move without the left button held also shows a missed release; the window stops
            // following the cursor.
            if (!(mouse->buttons() & Qt::LeftButton)) {
                endWindowDrag();
                return false;
            }
            move(global - m_dragOffset);
            return true;
        }
    }
    // A press while the window is inactive is left alone, so it can activate the window without
    // starting a drag.
    if (type != QEvent::MouseButtonPress || mouse->button() != Qt::LeftButton || !isActiveWindow())
        return false;
    // The parents are checked as well, so a press on a child widget inside a button still belongs
    // to that button.
    for (auto* w = qobject_cast<QWidget*>(watched); w; w = w->parentWidget()) {
        if (qobject_cast<QAbstractButton*>(w))
            return false;
    }
    m_dragging = true;
    // The offset from the frame's corner to the cursor stays constant. With the frame at 400,200
    // and a press at 500,300 it is 100,100, so moving the cursor to 520,310 puts the window at
    // 420,210.
    m_dragOffset = global - frameGeometry().topLeft();
    grabMouse();
    return true;
}

// May be called without a drag in progress. The flag is cleared before the grab is released, so
// events caused by the release find the drag already over, and a grab held by another widget is
// left untouched.
void UsageWizardDialog::endWindowDrag()
{
    m_dragging = false;
    if (mouseGrabber() == this)
        releaseMouse();
}

void UsageWizardDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Chooses the screen under the dialog's centre, or the primary one if the centre lies on none.
    // This runs at every show, so a window moved earlier is centred again.
    QScreen* screen = QGuiApplication::screenAt(frameGeometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // The available area leaves out space reserved by the system, such as a taskbar. For an
        // area of 1920 x 1040 at 0,0 the centre is 959,519 and the window goes to 599,279.
        move(area.center().x() - width() / 2, area.center().y() - height() / 2);
    }
    if (auto* surface = findChild<QWidget*>(QStringLiteral("usageWizardSurface"))) {
        if (auto* overlay = surface->findChild<QWidget*>(QStringLiteral("settingsWindowBorderOverlay"))) {
            // By now the surface may have a different size from the one it had in buildUi, so the
            // border overlay is fitted to it again.
            overlay->setGeometry(surface->rect());
            overlay->raise();
        }
    }
    if (size() != QSize(kWidth, kHeight))
        qWarning() << "[Screenshot] usage wizard window size" << size() << "expected 720 x 480";
    updateCloseButton();
}

void UsageWizardDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // setFixedSize can resize the window at once and re-enter this handler; the flag stops that
    // from recursing, and a resize to the right size needs no action.
    if (m_forcingSize || size() == QSize(kWidth, kHeight))
        return;
    qWarning() << "[Screenshot] usage wizard size drifted to" << size() << "forcing 720 x 480";
    m_forcingSize = true;
    setFixedSize(kWidth, kHeight);
    m_forcingSize = false;
}

void UsageWizardDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Losing activation ends a drag, as otherwise the mouse would stay grabbed by a window in the
    // background. The close button is repainted on both gaining and losing it.
    if (event->type() == QEvent::ActivationChange) {
        if (!isActiveWindow())
            endWindowDrag();
        updateCloseButton();
    }
}
