/*
 * Builds and styles the small widgets the account pages share, and holds the rules for their
 * message lines. A message is cut by readableMessage to a number of lines, and reserveMessageRoom
 * fixes a label's height to the same measure, since both go through linesHeight at one pixel size.
 * Nothing is kept in globals: the object name given by feedbackLabel is how clearMessageLines
 * finds a line, a property set by reserveMessageRoom is what messageLinesOf reads, and the page
 * last shown lives in the connection made by clearMessageLinesWhenLeft.
 */
#include "AccountPageParts.h"

#include "AccountTextLinkButton.h"
#include "ScreenNetReply.h"
#include "ScreenshotLanguage.h"
#include "SettingsAccountPage.h"
#include "SettingsDialog.h"

#include <velkit/VelkitStyle.h>

#include <QApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPalette>
#include <QStackedWidget>
#include <QUrl>

#include <memory>

namespace AccountPageParts {

namespace {

// Qt's own upper limit for a widget's size, so setting it as a maximum lifts the limit. It also
// serves as a width at which nothing wraps, and as the height that says a text does not fit.
constexpr int kMaxHeight = 16777215;
// Where the cut may move back to a word's end.
constexpr int kWordEndReach = 20;
// The style sheet's font of the message lines.
constexpr int kMessagePixelSize = 13;
constexpr int kMessageTopMargin = 6;
constexpr char kReservedRoomProperty[] = "accountMessageRoomReserved";

QFont messageFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(kMessagePixelSize);
    return font;
}

// Height of `text` wrapped at `width`, as a plain-text label measures it.
// A word wider than the line runs past its end; it counts as too tall.
int wrappedHeight(const QFontMetrics& metrics, int width, const QString& text)
{
    const QRect bounds =
        metrics.boundingRect(QRect(0, 0, width, kMaxHeight), Qt::AlignLeft | Qt::TextWordWrap, text);
    return bounds.width() > width ? kMaxHeight : bounds.height();
}

// Joined by newlines and measured at a width nothing wraps at, so only the newlines break the
// lines. Going through wrappedHeight keeps the result comparable with the height of a real
// message.
int linesHeight(const QFontMetrics& metrics, int lines = kReservedMessageLines)
{
    // A Latin letter and a Chinese one: Chinese, Japanese and Korean lines come from a face with
    // more room above and below, and are taller than Latin ones.
    const QString line = QStringLiteral("X") + QChar(0x5B57);
    return wrappedHeight(metrics, kMaxHeight, QStringList(lines, line).join(QLatin1Char('\n')));
}

} // namespace

QString trs(const char* key)
{
    return ScreenshotLanguage::trSettings(key);
}

void showPlainText(QLabel* label, const QString& text)
{
    // A QLabel left on automatic format guesses, and would render a text that looks like HTML.
    label->setTextFormat(Qt::PlainText);
    // Bound as shown, so that a language switch carries the line over into the new language.
    ScreenshotLanguage::bindWidgetShownText(label, screenNetCapped(text, kScreenNetMaxMessageChars));
}

// Width and line count must be those of the label that will show the result; for the count, ask
// messageLinesOf. The font is the application's at the message size, not that of a particular
// label.
QString readableMessage(const QString& text, int width, int lines)
{
    const QString trimmed = text.trimmed();
    const QFontMetrics metrics(messageFont(QApplication::font()));
    const int room = linesHeight(metrics, lines);
    const QChar ellipsis(0x2026);
    if (wrappedHeight(metrics, width, trimmed) <= room)
        return trimmed;
    // The longest beginning that fits with the ellipsis.
    int fits = 0;
    int tooLong = trimmed.size();
    // The beginning of length `fits` is taken to fit and the one of length `tooLong` is not; each
    // round halves the gap. With 100 characters of which 47 fit, the lengths tried are 50, 25, 37,
    // 43, 46, 48 and 47, and the loop ends at 47 and 48.
    while (tooLong - fits > 1) {
        const int middle = (fits + tooLong) / 2;
        if (wrappedHeight(metrics, width, trimmed.left(middle) + ellipsis) <= room)
            fits = middle;
        else
            tooLong = middle;
    }
    // QString counts UTF-16 units, so the cut can fall between the two halves of one character
    // such as an emoji. Its first half alone would show as a broken glyph, so it goes too.
    if (fits > 0 && trimmed.at(fits - 1).isHighSurrogate())
        --fits;
    const int wordEnd = trimmed.lastIndexOf(QLatin1Char(' '), fits);
    if (wordEnd > fits - kWordEndReach)
        fits = wordEnd;
    return trimmed.left(fits).trimmed() + ellipsis;
}

void reserveMessageRoom(QLabel* label)
{
    // Two lines, always: messages are cut to fit them, so nothing around the line ever moves.
    // The width the column gives it; a text's own width would widen the form's size hint, and
    // the wrapped rows above (the agreement) would get another height.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // A layout gives a hidden widget no room by default; this keeps the height set below in place
    // while there is no message.
    policy.setRetainSizeWhenHidden(true);
    // As a wrapping label sets it for itself on every text; flipping it would re-run the layout.
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A little air between the line and the button or row above it.
    label->setContentsMargins(0, kMessageTopMargin, 0, 0);
    // The margin lies inside the fixed height, so it has to be added or the second line would be
    // clipped.
    label->setFixedHeight(kMessageTopMargin + linesHeight(QFontMetrics(messageFont(label->font()))));
    label->setProperty(kReservedRoomProperty, true);
}

int messageLinesOf(const QLabel* label)
{
    // A property that was never set reads as false, so a label that did not go through
    // reserveMessageRoom counts as free to grow.
    return label->property(kReservedRoomProperty).toBool() ? kReservedMessageLines : kFreeMessageLines;
}

void clearMessageLines(QWidget* surface, const QLabel* keep)
{
    if (!surface)
        return;
    for (QLabel* line : surface->findChildren<QLabel*>(QStringLiteral("settingsAccountFeedback"))) {
        // isHidden() is true only for a line that was itself hidden, not for one whose page is out
        // of view. A page that was just left therefore still gets its lines cleared.
        if (line->isHidden() || line == keep)
            continue;
        showPlainText(line, QString());
        line->setProperty("accountFeedbackState", QString());
        line->hide();
    }
}

// The signal carries only the new index, so the connection remembers the page shown before. The
// page arrived at is not touched, which lets a caller set its message before switching to it. A
// page deleted meanwhile turns the QPointer null, and clearMessageLines returns on null.
void clearMessageLinesWhenLeft(QStackedWidget* stack)
{
    auto shown = std::make_shared<QPointer<QWidget>>(stack->currentWidget());
    QObject::connect(stack, &QStackedWidget::currentChanged, stack, [stack, shown](int) {
        if (*shown != stack->currentWidget())
            clearMessageLines(*shown);
        *shown = stack->currentWidget();
    });
}

QFont heroFont()
{
    QFont font;
    font.setFamily(defaultUiFontFamily());
    font.setPixelSize(24);
    font.setWeight(QFont::Normal);
    return font;
}

QLabel* createSettingsPageHeroTitle(QWidget* parent, const QString& text)
{
    auto* title = named(new QLabel(text, parent), "settingsAccountHeroTitle");
    title->setWordWrap(false);
    title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    title->setFont(heroFont());
    // Measured after setFont, as the height must be one line of the hero font.
    title->setFixedHeight(QFontMetrics(title->font()).height());
    return title;
}

void applyLoginInputFieldShape(QWidget* field)
{
    if (!field) {
        qWarning() << "[Screenshot] applyLoginInputFieldShape aborted: field is null";
        return;
    }
    // Starts from the field's own policy, so flags other than the ones set here survive. The
    // result is 32 px high and as wide as the layout allows.
    QSizePolicy policy = field->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Expanding);
    policy.setHorizontalStretch(1);
    policy.setVerticalPolicy(QSizePolicy::Fixed);
    field->setSizePolicy(policy);
    field->setMinimumWidth(0);
    field->setMaximumWidth(kMaxHeight);
    field->setMinimumHeight(32);
    field->setMaximumHeight(32);
}

namespace {

void setPlaceholderColour(QLineEdit* edit)
{
    QPalette pal = edit->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::PlaceholderText, QColor(QStringLiteral("#b8c4d4")));
    edit->setPalette(pal);
}

} // namespace

void styleLoginPlaceholder(QLineEdit* edit)
{
    if (!edit) {
        qWarning() << "[Screenshot] styleLoginPlaceholder: edit is null";
        return;
    }
    setPlaceholderColour(edit);
}

void styleAccountFormPlaceholder(QLineEdit* edit)
{
    if (!edit) {
        qWarning() << "[Screenshot] styleAccountFormPlaceholder skipped: edit is null";
        return;
    }
    setPlaceholderColour(edit);
}

QPushButton* primaryButton(QWidget* parent, const char* key)
{
    auto* button = named(new QPushButton(parent), "settingsPrimaryButton");
    ScreenshotLanguage::bindWidgetText(button, key);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHorizontalStretch(1);
    button->setSizePolicy(policy);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QPushButton* secondaryButton(QWidget* parent, const char* key)
{
    auto* button = named(new QPushButton(parent), "settingsAccountSecondaryButton");
    ScreenshotLanguage::bindWidgetText(button, key);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel* feedbackLabel(QWidget* parent)
{
    auto* label = named(new QLabel(parent), "settingsAccountFeedback");
    label->setWordWrap(true);
    label->hide();
    return label;
}

SettingsUi::AccountTextLinkButton* linkButton(QWidget* parent, const char* key, const char* objectName)
{
    auto* button = named(new SettingsUi::AccountTextLinkButton(QString(), parent), objectName);
    ScreenshotLanguage::bindWidgetText(button, key);
    return button;
}

// Showing lifts the maximum height to Qt's limit, so a panel with a maximum of its own loses it
// here.
void showPanel(QWidget* panel, bool show)
{
    if (!panel)
        return;
    if (show) {
        panel->setMaximumHeight(kMaxHeight);
        panel->setVisible(true);
    } else {
        panel->setVisible(false);
        panel->setMaximumHeight(0);
        clearMessageLines(panel);
    }
}

// Returns false, leaving the focus alone, if no listed widget is visible and enabled or if the
// focus is outside them all. The caller can then let the key take its normal course.
bool cycleFocusAmong(const QList<QPointer<QWidget>>& widgets, bool forward)
{
    QList<QWidget*> kept;
    for (const QPointer<QWidget>& w : widgets) {
        if (w && w->isVisible() && w->isEnabled())
            kept << w;
    }
    if (kept.isEmpty())
        return false;
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    int index = -1;
    for (int i = 0; i < kept.size(); ++i) {
        // The focus may sit on a child of a listed widget, such as the input inside a framed
        // field.
        if (kept[i] == focus || kept[i]->isAncestorOf(focus)) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return false;
    const int n = kept.size();
    // Adding n before subtracting keeps the remainder from going negative: with three widgets,
    // back from index 0 gives (0 + 3 - 1) % 3 = 2, the last one.
    const int target = n == 1 ? 0 : (forward ? (index + 1) % n : (index + n - 1) % n);
    kept[target]->setFocus(Qt::TabFocusReason);
    return true;
}

void showAccountLegalText(QLabel* label)
{
    const QString style = QStringLiteral("color:#0067c0; text-decoration:underline;");
    // The label is rich text, so each translation is escaped before it goes in. The hrefs "user"
    // and "privacy" are not addresses but keys that legalLinkTarget turns into one on a click.
    label->setText(trs("account.legalAgreePrefix").toHtmlEscaped()
                   + QStringLiteral("<a href=\"user\" style=\"%1\">《%2》</a>").arg(style, trs("about.terms").toHtmlEscaped())
                   + trs("ui.legalAnd").toHtmlEscaped()
                   + QStringLiteral("<a href=\"privacy\" style=\"%1\">《%2》</a>").arg(style, trs("about.privacy").toHtmlEscaped()));
}

// Call it once for a label: a second call would add a second connection, and each click would open
// the page twice.
void wireAccountLegalLabel(QLabel* label, SettingsDialog* context)
{
    if (!label) {
        qWarning() << "[Screenshot] wireAccountLegalLabel aborted: label is null";
        return;
    }
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // With this on, QLabel would open the bare href itself and not emit linkActivated.
    label->setOpenExternalLinks(false);
    // Has to follow the interaction flags, because flags that make links reachable by keyboard
    // also give the label a focus policy.
    label->setFocusPolicy(Qt::NoFocus);
    showAccountLegalText(label);
    QPalette pal = label->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Link, QColor(QStringLiteral("#0067c0")));
        pal.setColor(group, QPalette::LinkVisited, QColor(QStringLiteral("#0067c0")));
    }
    label->setPalette(pal);
    QObject::connect(label, &QLabel::linkActivated, context, [](const QString& link) {
        QDesktopServices::openUrl(QUrl(SettingsAccountPage::legalLinkTarget(link)));
    });
}

// Checks the length only; that the characters are digits is the work of the validator set in
// codeField. A null input counts as incomplete.
bool codeHasSix(const QLineEdit* input)
{
    return input && input->text().trimmed().size() == 6;
}

// The row keeps its parent and its visibility; only the layout lets go of it. The caller has to
// add it to another layout, or it stays where it was, unmanaged.
void detachFromParentLayout(QWidget* row)
{
    if (!row || !row->parentWidget()) {
        qWarning() << "[Screenshot] detachLegalAgreementRow aborted: row or row->parentWidget() is null";
        return;
    }
    if (QLayout* layout = row->parentWidget()->layout())
        layout->removeWidget(row);
}

void showInvalidEmail(SettingsDialog* dialog, QLabel* feedback)
{
    qWarning() << "[Screenshot] unknown aborted: isAccountIdentifierValid is null";
    dialog->setAccountFeedback(feedback, trs("ui.enterValidEmail"), QStringLiteral("error"));
}

} // namespace AccountPageParts
