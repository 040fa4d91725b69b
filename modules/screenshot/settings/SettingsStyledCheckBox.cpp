/*
 * Draws a check box by hand and sizes it to match. The style supplies the indicator and contents
 * rectangles, while hintTextFont() is used both for measuring and for drawing, so the size hints
 * fit what paintEvent() puts on screen. With wrapping on, the minimum width and heightForWidth()
 * let a layout trade width for extra lines. State changes made by code and by clicks both end in
 * refreshDefaultOffHint(), which replaces the label when a key is set.
 */
#include "SettingsStyledCheckBox.h"

#include "ScreenshotLanguage.h"

#include <velkit/VelkitStyle.h>

#include <QEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace SettingsUi {

SettingsStyledCheckBox::SettingsStyledCheckBox(const QString& text, QWidget* parent)
    : QCheckBox(text, parent)
{
    setObjectName(QStringLiteral("settingsStyledCheckBox"));
    setCursor(Qt::PointingHandCursor);
}

SettingsStyledCheckBox::~SettingsStyledCheckBox() = default;

// Assigning defaultOffHintKey does not change the label by itself; call this afterwards, or the
// old text stays until the next state change. An empty key leaves the constructor's text alone.
// The new text may have another width, hence the updateGeometry().
void SettingsStyledCheckBox::refreshDefaultOffHint()
{
    if (defaultOffHintKey.isEmpty())
        return;
    setText(ScreenshotLanguage::trSettingsWithCheckHint(defaultOffHintKey.constData(), isChecked()));
    updateGeometry();
    update();
}

QFont SettingsStyledCheckBox::hintTextFont() const
{
    QFont font(defaultUiFontFamily());
    font.setPixelSize(13);
    font.setWeight(QFont::Normal);
    return font;
}

QSize SettingsStyledCheckBox::sizeHint() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    const int spacing = style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
    // Measured with the font that paintEvent() sets, not with the widget's own font().
    const QFontMetrics metrics(hintTextFont());
    const QSize textSize = metrics.size(Qt::TextSingleLine, text());
    return QSize(indicator.width() + spacing + textSize.width() + 4,
                 qMax(textSize.height(), indicator.height()) + 2);
}

int SettingsStyledCheckBox::textLeft() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    return indicator.width() + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
}

QSize SettingsStyledCheckBox::minimumSizeHint() const
{
    if (!m_wrapsText)
        return QCheckBox::minimumSizeHint();
    // As narrow as its widest word.
    const QFontMetrics metrics(hintTextFont());
    // Words are split at blanks, so a text without blanks counts as one word and cannot shrink
    // below its full width. With textLeft() at 22 and a widest word of 60 px the minimum is 22 +
    // 60 + 4 = 86.
    int widest = 0;
    for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = qMax(widest, metrics.horizontalAdvance(word));
    return QSize(textLeft() + widest + 4, sizeHint().height());
}

void SettingsStyledCheckBox::setWrapsText(bool wraps)
{
    m_wrapsText = wraps;
    QSizePolicy policy = sizePolicy();
    // Kept equal to what hasHeightForWidth() returns, so the policy and the override give the same
    // answer.
    policy.setHeightForWidth(wraps);
    if (wraps) {
        // Narrower than its one-line label (down to its widest word), as high as its lines.
        policy.setHorizontalPolicy(QSizePolicy::Preferred);
        policy.setVerticalPolicy(QSizePolicy::Minimum);
    }
    setSizePolicy(policy);
    updateGeometry();
}

bool SettingsStyledCheckBox::hasHeightForWidth() const
{
    return m_wrapsText;
}

int SettingsStyledCheckBox::heightForWidth(int width) const
{
    if (!m_wrapsText)
        return QCheckBox::heightForWidth(width);
    // Takes off the same 4 px that the size hints add: a width of 200 with textLeft() at 22 leaves
    // 174 px for the text.
    const int textWidth = qMax(1, width - textLeft() - 4);
    const QRect lines = QFontMetrics(hintTextFont()).boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, text());
    // Never lower than the one-line hint, so a label that fits on one line keeps its usual height.
    return qMax(sizeHint().height(), lines.height() + 2);
}

void SettingsStyledCheckBox::paintEvent(QPaintEvent*)
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    const QRect contents = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
    const bool enabled = isEnabled();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(enabled ? QColor(0, 0, 0) : QColor(0xb8, 0xbc, 0xc4));
        painter.drawRoundedRect(indicator, 3, 3);
        painter.setPen(QPen(enabled ? QColor(0xff, 0xff, 0xff) : QColor(0xf3, 0xf4, 0xf6), 1.8, Qt::SolidLine,
                            Qt::RoundCap, Qt::RoundJoin));
        const qreal x1 = indicator.left();
        const qreal y1 = indicator.top();
        const qreal x2 = indicator.right();
        const qreal y2 = indicator.bottom();
        const qreal cy = (indicator.top() + indicator.bottom()) / 2;
        // For a 16 px indicator at 0,0 right() and bottom() are 15 and cy is 7, as the halving is
        // done in integers. The tick then runs from (3.5, 7.5) down to (6.5, 10.5) and up to
        // (11.5, 5).
        const QPointF corner(x1 + 6.5, y2 - 4.5);
        painter.drawLine(QPointF(x1 + 3.5, cy + 0.5), corner);
        painter.drawLine(corner, QPointF(x2 - 3.5, y1 + 5));
    } else {
        // Half a pixel in, the 1 px outline covers whole pixels; its radius of 2.5 plus half the
        // pen gives the same outer radius of 3 as the checked box.
        const QRectF box = QRectF(indicator).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(enabled ? QColor(0xff, 0xff, 0xff) : QColor(0xed, 0xf2, 0xf8));
        painter.drawRoundedRect(box, 2.5, 2.5);
        QPen outline(enabled ? QColor(0x0f, 0x17, 0x2a) : QColor(0xd5, 0xde, 0xeb), 1);
        outline.setCosmetic(true);
        outline.setJoinStyle(Qt::MiterJoin);
        painter.setPen(outline);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, 2.5, 2.5);
    }

    QColor textColour(0xb8, 0xc2, 0xd1);
    if (enabled)
        textColour = property("unifiedSettingsText").toBool() ? QColor(0x0f, 0x17, 0x2a) : QColor(0x6a, 0x70, 0x7c);
    painter.setPen(textColour);
    painter.setFont(hintTextFont());
    // The wrap flag has to follow m_wrapsText as heightForWidth() does, or the lines drawn would
    // not match the height reserved.
    painter.drawText(contents, Qt::AlignLeft | Qt::AlignVCenter | (m_wrapsText ? Qt::TextWordWrap : 0), text());
}

void SettingsStyledCheckBox::changeEvent(QEvent* event)
{
    QCheckBox::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

// Runs when code sets the state. The base goes first, and the hint is then built from isChecked().
void SettingsStyledCheckBox::checkStateSet()
{
    QCheckBox::checkStateSet();
    refreshDefaultOffHint();
}

// Runs on a click; the base call flips the state, so refreshing before it would show the hint of
// the old state.
void SettingsStyledCheckBox::nextCheckState()
{
    QCheckBox::nextCheckState();
    refreshDefaultOffHint();
}

} // namespace SettingsUi
