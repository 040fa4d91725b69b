/*
 * Supplies the colours, style sheets, icons and widget builders from which the setup dialogs are
 * put together. The two sheet templates hold numbered places for the accent shades, and fill()
 * puts the colours in when a dialog asks for its sheet. The builders give their widgets object
 * names and the sheets select by those names, so a name and its selector have to change together.
 * Widgets are handed to the Qt parent passed in, which then owns them. The only state kept between
 * calls is the flag that the icon resources are registered.
 */
#include "InstallerLook.h"

#include "SetupLanguage.h"

#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// Outside any namespace: the resource library's init function is declared where this is called.
static void initSetupResources()
{
    // Qt forms the name of the registering function from this argument, so it has to match the
    // name the resource collection was compiled under; a mismatch ends in a link error.
    Q_INIT_RESOURCE(setup_resources);
}

namespace lmScreenSetup {

namespace {

// Template for fill(): %1 is the accent, %2 its hover shade and %3 its pressed shade. Do not write
// a literal percent sign followed by a digit, since it would be taken for a place. Selectors with
// a property, such as [failed="true"], are more specific than the plain name and so win over it.
// The progress bar's radius of 7 is half its height of 14, which makes the ends round; change both
// together.
const char* const kWizardSheet = R"(
QDialog { background-color: #ffffff; }
QLabel#introLabel { color: #0d1b2e; font-size: 15px; font-weight: 600; }
QLabel#hintLabel, QLabel#copyNoteLabel { color: #5a6577; font-size: 13px; }
QLabel#sectionLabel { color: #8a94a6; font-size: 12px; font-weight: 500; }
QFrame#warningBanner { background-color: #fef2f2; border: 1px solid #fecaca; border-radius: 8px; }
QLabel#warningLabel { color: #dc2626; font-size: 12px; font-weight: 500; background: transparent; border: none; padding: 0; }
QPushButton#warningActionButton { min-height: 28px; padding: 0 12px; border: 1px solid #fecaca; border-radius: 6px; background: #ffffff; color: #dc2626; font-size: 12px; font-weight: 500; }
QPushButton#warningActionButton:hover { background: #fff1f2; border-color: #f87171; }
QPushButton#warningActionButton:pressed { background: #fee2e2; }
QPushButton#warningActionButton:disabled { color: #fca5a5; border-color: #fecaca; background: #ffffff; }
QLabel#confirmKeyLabel { color: #5a6577; font-size: 13px; font-weight: 500; }
QLabel#confirmPathValue { color: #0d1b2e; font-size: 13px; }
QLabel#confirmBoolValue { color: %1; font-size: 13px; font-weight: 500; }
QLabel#confirmBoolValue[noValue="true"] { color: #8a94a6; }
QLabel#statusLabel { color: #0d1b2e; font-size: 14px; font-weight: 500; }
QLabel#finishTitleLabel { color: #0d1b2e; font-size: 16px; font-weight: 600; }
QLabel#finishTitleLabel[failed="true"] { color: #dc2626; }
QLabel#finishSubtitleLabel { color: #5a6577; font-size: 13px; }
QLabel#finishCardCaption { color: #5a6577; font-size: 13px; font-weight: 500; }
QLabel#finishPathValue { color: #33415c; font-size: 12px; }
QFrame#setupCard { background-color: #f7faff; border: none; border-radius: 10px; }
QLineEdit#installPathEdit { min-height: 40px; padding: 0 14px; border: 1px solid #d9e3f0; border-radius: 8px; background: #f7faff; color: #33415c; font-size: 12px; selection-background-color: %1; selection-color: #ffffff; }
QLineEdit#installPathEdit:focus { border: 1px solid %1; }
QPushButton#browseButton, QPushButton#secondaryButton { min-height: 40px; padding: 0 24px; border: 1px solid #d9e0f0; border-radius: 8px; background: #ffffff; color: #33415c; font-size: 14px; font-weight: 500; }
QPushButton#browseButton:hover, QPushButton#secondaryButton:hover { border-color: %1; color: %1; background: #f7faff; }
QPushButton#browseButton:pressed, QPushButton#secondaryButton:pressed { background: #eef4ff; }
QPushButton#browseButton:disabled, QPushButton#secondaryButton:disabled { color: #a8b3c5; border-color: #e8edf5; }
QPushButton#primaryButton { min-height: 40px; padding: 0 24px; border: none; border-radius: 8px; background: %1; color: #ffffff; font-size: 14px; font-weight: 500; }
QPushButton#primaryButton:hover { background: %2; }
QPushButton#primaryButton:pressed { background: %3; }
QPushButton#primaryButton:disabled { background: #e2e8f0; color: #94a3b8; }
QCheckBox#setupStyledCheckBox { spacing: 10px; background: transparent; color: #33415c; font-size: 13px; }
QCheckBox#setupStyledCheckBox::indicator { width: 18px; height: 18px; border: none; background: transparent; }
QProgressBar { min-height: 14px; max-height: 14px; border: none; border-radius: 7px; background: #ecf1f8; text-align: center; }
QProgressBar::chunk { background-color: %1; border-radius: 7px; }
)";

// Takes the same three places as the wizard's template, because fill() serves both. The :disabled
// rules come after :hover and :pressed on purpose: between rules of equal weight the later one
// wins. The bar is 10 px high with a radius of 5, again half the height.
const char* const kUninstallSheet = R"(
QDialog { background-color: #ffffff; }
QLabel#uninstallBrandName { color: #0f172a; font-size: 22px; font-weight: 700; }
QLabel#uninstallBrandVersion { color: #94a3b8; font-size: 13px; }
QLabel#uninstallConfirmTitle { color: #0f172a; font-size: 16px; font-weight: 700; }
QLabel#uninstallInstallPath { color: #64748b; font-size: 12px; }
QFrame#uninstallOptionCard { background: #ffffff; border: 1px solid #e2e8f0; border-radius: 10px; }
QLabel#uninstallInlinePath { color: #dc2626; font-size: 13px; font-weight: 500; background: transparent; border: none; padding: 0; }
QCheckBox#uninstallStyledCheckBox { spacing: 12px; background: transparent; color: #1f2937; font-size: 14px; }
QCheckBox#uninstallStyledCheckBox::indicator { width: 18px; height: 18px; border: none; background: transparent; }
QLabel#uninstallProgressTitle { color: #0f172a; font-size: 18px; font-weight: 700; }
QLabel#uninstallPercentLabel { color: %1; font-size: 48px; font-weight: 700; }
QLabel#uninstallStatusLabel { color: #64748b; font-size: 13px; }
QProgressBar#uninstallProgressBar { min-height: 10px; max-height: 10px; border: none; border-radius: 5px; background: #e5e7eb; }
QProgressBar#uninstallProgressBar::chunk { background-color: %1; border-radius: 5px; }
QLabel#uninstallFinishTitle { color: #0f172a; font-size: 22px; font-weight: 700; }
QLabel#uninstallFinishTitle[failed="true"] { color: #dc2626; }
QLabel#uninstallFinishSubtitle { color: #334155; font-size: 14px; }
QLabel#uninstallFinishDetail { color: #94a3b8; font-size: 13px; }
QPushButton#uninstallSecondaryButton { min-height: 40px; min-width: 96px; padding: 0 22px; border: 1px solid #d9e0f0; border-radius: 8px; background: #ffffff; color: #33415c; font-size: 14px; font-weight: 500; }
QPushButton#uninstallSecondaryButton:hover { border-color: %1; color: %1; background: #f7faff; }
QPushButton#uninstallSecondaryButton:disabled { color: #a8b3c5; border-color: #e8edf5; background: #f8fafc; }
QPushButton#uninstallPrimaryButton { min-height: 40px; min-width: 110px; padding: 0 22px; border: none; border-radius: 8px; background: %1; color: #ffffff; font-size: 14px; font-weight: 500; }
QPushButton#uninstallPrimaryButton:hover { background: %2; }
QPushButton#uninstallPrimaryButton:pressed { background: %3; }
QPushButton#uninstallPrimaryButton:disabled { background: #e2e8f0; color: #94a3b8; }
QPushButton#uninstallBusyButton { min-height: 40px; min-width: 132px; padding: 0 18px; border: 1px solid #e5e7eb; border-radius: 8px; background: #f3f4f6; color: #64748b; font-size: 14px; font-weight: 500; }
)";

// The three names go in with a single arg() call, so inserted text is not searched for places
// again, and each %1 is replaced wherever it occurs. QColor::name() gives "#rrggbb", so "color:
// %1" becomes "color: #0153e5". The sheets are read as Latin-1; keep other characters out of them.
QString fill(const char* sheet)
{
    return QString::fromLatin1(sheet).arg(InstallerLook::accent().name(), InstallerLook::accentHover().name(),
                                          InstallerLook::accentPressed().name());
}

} // namespace

QColor InstallerLook::accent()
{
    return QColor(0x01, 0x53, 0xe5);
}

QColor InstallerLook::accentHover()
{
    return QColor(0x01, 0x47, 0xc2);
}

QColor InstallerLook::accentPressed()
{
    return QColor(0x00, 0x3a, 0x9c);
}

// Equal to accentPressed() today but set on its own, so a change to one shade does not carry over
// to the other.
QColor InstallerLook::bannerEnd()
{
    return QColor(0x00, 0x3a, 0x9c);
}

QColor InstallerLook::bannerTagline()
{
    return QColor(0xa9, 0xc6, 0xf5);
}

QIcon InstallerLook::appIcon()
{
    // The resources live in a static library: nothing pulls them in unless asked for once.
    static const bool initialised = [] {
        // A function-local static is initialised once, even when several threads arrive together,
        // so later calls skip the registration.
        initSetupResources();
        return true;
    }();
    // The variable exists for its initialiser alone; this keeps the compiler from warning about
    // it.
    Q_UNUSED(initialised);
    // Has to come after the registration above, as the path names a compiled-in resource.
    return QIcon(appIconPath());
}

// The path resolves only once the resources are registered, which appIcon() sees to. Code that
// opens the path directly should have called appIcon() before.
QString InstallerLook::appIconPath()
{
    return QStringLiteral(":/setup/app.ico");
}

QString InstallerLook::wizardStyleSheet()
{
    return fill(kWizardSheet);
}

QString InstallerLook::uninstallStyleSheet()
{
    return fill(kUninstallSheet);
}

// Returns the column instead of the page, since callers mostly add to it; the page itself is the
// layout's parentWidget(), for instance to put it into a stack.
QVBoxLayout* InstallerLook::createPage(QWidget* parent, const QMargins& margins, int spacing)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

QLabel* InstallerLook::createLabel(const QString& text, const char* objectName, QWidget* parent, bool wordWrap)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(objectName));
    label->setWordWrap(wordWrap);
    return label;
}

QPushButton* InstallerLook::createButton(const QString& text, const char* objectName, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(objectName));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QWidget* InstallerLook::createFooter(QWidget* parent, const char* objectName, const QColor& background)
{
    auto* footer = new QWidget(parent);
    footer->setObjectName(QLatin1String(objectName));
    footer->setFixedHeight(72);
    QPalette palette = footer->palette();
    // The background goes through the palette, so each caller can choose its colour without a rule
    // in the style sheets.
    palette.setColor(QPalette::All, QPalette::Window, background);
    footer->setPalette(palette);
    // A plain child widget does not paint its Window colour by itself; without this the palette
    // entry would have no effect.
    footer->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(footer);
    // No vertical margins: the row centres its buttons in the 72 px, so one 40 px high has 16 px
    // above and below.
    row->setContentsMargins(28, 0, 28, 0);
    row->setSpacing(12);
    // The stretch is the first item, so whatever belongs at the left edge has to be inserted at
    // index 0.
    row->addStretch();
    return footer;
}

QFrame* InstallerLook::createFooterSeparator(QWidget* parent)
{
    auto* separator = new QFrame(parent);
    separator->setObjectName(QStringLiteral("footerSeparator"));
    separator->setFixedHeight(1);
    // Set on the widget itself, so the line looks the same under either dialog's sheet.
    separator->setStyleSheet(QStringLiteral("background-color: #ecf1f8; border: none;"));
    return separator;
}

QFrame* InstallerLook::createCard(QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("setupCard"));
    card->setFrameShape(QFrame::NoFrame);
    return card;
}

// `box` must already exist and carries its current state in; the card becomes its parent.
QFrame* InstallerLook::createOptionCard(QWidget* parent, QCheckBox* box, const QString& inlineText)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("uninstallOptionCard"));
    card->setFrameShape(QFrame::NoFrame);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(6);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    // Keeps the box at its own width, so the empty part of the card beside it does not belong to
    // it.
    box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    row->addWidget(box, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addStretch(1);
    // The row has no parent widget until now; joining it to the card's column is what makes the
    // card the parent of `box`.
    column->addLayout(row);
    if (inlineText.isEmpty())
        return card;
    // The folders that go are shown whole, below the box and wrapped (paths break after their
    // separators): the user must see that their screenshots are in them.
    auto* paths = new QLabel(card);
    paths->setObjectName(QStringLiteral("uninstallInlinePath"));
    paths->setWordWrap(true);
    // Folder names are shown literally, even when they contain characters that look like markup.
    paths->setTextFormat(Qt::PlainText);
    paths->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The label's own width hint is ignored, so a long path wraps at the card's width and does not
    // widen the dialog.
    paths->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    paths->setToolTip(inlineText);
    column->addWidget(paths);
    // Captures a copy of the text, as the label is emptied whenever the box is cleared.
    auto show = [paths, inlineText](bool checked) {
        paths->setText(checked ? inlineText : QString());
        paths->setVisible(checked);
    };
    // toggled() fires on a change only, so the starting state is applied by hand.
    show(box->isChecked());
    // With the card as context the connection ends together with the card, which also owns the
    // captured label.
    QObject::connect(box, &QCheckBox::toggled, card, show);
    return card;
}

// "/a ", "  " and "/b" come out as two paths with one separator between them. If nothing but
// blanks comes in, the result is empty, and createOptionCard() then leaves the path label out.
QString InstallerLook::formatInlinePaths(const QStringList& paths)
{
    QStringList parts;
    for (const QString& path : paths) {
        const QString trimmed = path.trimmed();
        if (!trimmed.isEmpty())
            parts << QDir::toNativeSeparators(trimmed);
    }
    return parts.join(QChar(0xFF1B));
}

QIcon InstallerLook::uninstallButtonIcon()
{
    QPixmap pixmap(20, 20);
    // A new pixmap's content is undefined until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The drawing is symmetric about x = 10: the body runs from 6.25 to 13.75, the lid from 5 to
    // 15 and the handle from 7.5 to 12.5. Move the parts together.
    painter.drawRoundedRect(QRectF(6.25, 7.5, 7.5, 9.1667), 1, 1);
    painter.drawLine(QPointF(5, 7.5), QPointF(15, 7.5));
    painter.drawLine(QPointF(8.3333, 7.5), QPointF(8.3333, 5.8333));
    painter.drawLine(QPointF(11.6667, 7.5), QPointF(11.6667, 5.8333));
    painter.drawLine(QPointF(7.5, 5.8333), QPointF(12.5, 5.8333));
    painter.drawLine(QPointF(9.1667, 10), QPointF(9.1667, 14.1667));
    painter.drawLine(QPointF(10.8333, 10), QPointF(10.8333, 14.1667));
    // Painting has to end before the icon takes its copy of the pixmap.
    painter.end();
    return QIcon(pixmap);
}

// Megabytes are the smallest unit, so one byte reads "0.0 MB". 1610612736 bytes are 1536 MB, which
// is not below 1024, and so read "1.50 GB". The decimal sign is a point in every language, because
// %1 formats without the locale.
QString InstallerLook::formatByteSize(qint64 bytes)
{
    if (bytes < 1)
        return trSetup("setup.unknown");
    const double mb = double(bytes) / 1024.0 / 1024.0;
    if (mb < 1024.0)
        return QStringLiteral("%1 MB").arg(mb, 0, 'f', 1);
    return QStringLiteral("%1 GB").arg(mb / 1024.0, 0, 'f', 2);
}

// Set the property first, then call this: polishing evaluates the selectors against the values of
// that moment. `widget` must not be null.
void InstallerLook::repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace lmScreenSetup
