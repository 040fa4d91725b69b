/*
 * Paints a rounded bubble with an optional pointer on its top or bottom edge, and supplies the
 * separators, colour buttons and icons for the bars built on it. The arrow placement drives both
 * the layout margins and the painted outline, while the tip position affects painting alone. A
 * subclass has to install a QHBoxLayout before the margins can be applied, since the base
 * constructor creates none. Finished icons stay in static caches shared by the bars; these have no
 * locking and belong to the GUI thread.
 */
#include "OptionBubbleBar.h"

#include "ScreenshotLanguage.h"
#include "ScreenshotToolSettings.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVariant>

#include <algorithm>

namespace {

constexpr double kPointerHeight = 8.0;
constexpr double kPointerHalfBase = 9.0;
constexpr double kBodyRadius = 7.0;
// Half the pointer's base (9) plus the corner radius (7): any nearer to a side and the pointer
// would run into a rounded corner.
constexpr double kTipMargin = 16.0;
constexpr double kPaintedTipMargin = 16.5;
const QColor kBubbleFill(248, 248, 248);
const QColor kBubbleOutline(0xd6, 0xd6, 0xd6);

// Eight zero-padded hex digits, alpha first: QColor(0x3d, 0x8e, 0xff) gives ff3d8eff. Colours that
// differ only in alpha get separate cache entries.
QString argbKey(const QColor& color)
{
    return QStringLiteral("%1").arg(color.rgba(), 8, 16, QLatin1Char('0'));
}

} // namespace

OptionBubbleBar::OptionBubbleBar(QWidget* parent)
    : QWidget(parent)
{
}

void OptionBubbleBar::setTopArrowVisible(bool visible)
{
    setArrowPlacement(visible ? BubbleArrowPlacement::ArrowTop : BubbleArrowPlacement::NoArrow);
}

// An unchanged placement returns before the margins are touched, so a new bar must call
// updateLayoutMargins once itself to get its first margins.
void OptionBubbleBar::setArrowPlacement(BubbleArrowPlacement placement)
{
    if (placement == m_arrowPlacement)
        return;
    m_arrowPlacement = placement;
    updateLayoutMargins();
    update();
}

// Places the tip of the bottom arrow as well, in widget coordinates. At a width of 200, 5 becomes
// 16 and 195 becomes 184; below a width of 32 the tip stays at 16. The limit uses the width at the
// time of the call, so paintEvent applies its own again after a resize.
void OptionBubbleBar::setTopArrowTipX(double x)
{
    const double limit = std::max(kTipMargin, width() - kTipMargin);
    const double tip = std::max(kTipMargin, std::min(x, limit));
    if (qFuzzyCompare(tip, m_topArrowTipX))
        return;
    m_topArrowTipX = tip;
    if (m_arrowPlacement != BubbleArrowPlacement::NoArrow)
        update();
}

void OptionBubbleBar::updateLayoutMargins()
{
    auto* row = qobject_cast<QHBoxLayout*>(layout());
    if (!row) {
        qWarning() << "[Screenshot] updateLayoutMargins aborted: horizontalLayout is null";
        return;
    }
    using namespace ScreenshotToolBarMetrics;
    row->setContentsMargins(m_arrowPlacement == BubbleArrowPlacement::ArrowTop      ? kArrowLayoutMargins
                            : m_arrowPlacement == BubbleArrowPlacement::ArrowBottom ? kArrowBottomLayoutMargins
                                                                                    : kPlainLayoutMargins);
    row->setSpacing(0);
}

void OptionBubbleBar::paintEvent(QPaintEvent* event)
{
    if (m_arrowPlacement == BubbleArrowPlacement::NoArrow) {
        QWidget::paintEvent(event);
        return;
    }
    const double w = width(), h = height();
    const bool top = m_arrowPlacement == BubbleArrowPlacement::ArrowTop;
    QPainterPath body;
    // The half-pixel offsets centre the one-pixel outline on whole pixels. The side with the
    // pointer gives up 8 pixels of height to it.
    body.addRoundedRect(QRectF(0.5, top ? kPointerHeight : 0.5, w - 1, h - kPointerHeight - 0.5), kBodyRadius,
                        kBodyRadius);
    // At the left limit the pointer's base starts at 16.5 - 9 = 7.5, exactly where the corner that
    // began at 0.5 with radius 7 ends.
    const double t = std::max(kPaintedTipMargin, std::min(w - kPaintedTipMargin, m_topArrowTipX));
    QPolygonF pointer;
    // The base reaches half a pixel into the body (8.5 against the body's top at 8), so the two
    // shapes overlap and unite into one.
    if (top)
        pointer << QPointF(t, 0.5) << QPointF(t - kPointerHalfBase, kPointerHeight + 0.5)
                << QPointF(t + kPointerHalfBase, kPointerHeight + 0.5);
    else
        pointer << QPointF(t, h - 0.5) << QPointF(t - kPointerHalfBase, h - kPointerHeight - 0.5)
                << QPointF(t + kPointerHalfBase, h - kPointerHeight - 0.5);
    QPainterPath tip;
    tip.addPolygon(pointer);
    tip.closeSubpath();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kBubbleOutline, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(kBubbleFill);
    // One outline around body and pointer, none across the pointer's base.
    painter.drawPath(body.united(tip));
}

QLabel* OptionBubbleBar::makeSeparator()
{
    auto* separator = new QLabel(QStringLiteral("|"), this);
    separator->setObjectName(QStringLiteral("toolGroupSeparator"));
    separator->setAlignment(Qt::AlignCenter);
    separator->setFixedWidth(8);
    return separator;
}

// The group id is the palette index, and the colour's hex text is kept under the given property
// for checkColorButton to read back. The buttons belong to this widget, but the caller has to add
// them to a layout.
QList<QPointer<QPushButton>> OptionBubbleBar::makeColorButtons(QButtonGroup* group, const char* property)
{
    QList<QPointer<QPushButton>> buttons;
    const QList<ScreenshotPaletteColor>& palette = screenshotAnnotationPalette();
    for (int i = 0; i < palette.size(); ++i) {
        auto* button = new QPushButton(this);
        button->setCheckable(true);
        button->setText(QString());
        button->setProperty(property, palette[i].hex);
        button->setProperty("screenshotColorButton", QStringLiteral("true"));
        button->setIcon(colorSwatchIcon(QColor(palette[i].hex)));
        button->setIconSize(QSize(17, 17));
        ScreenshotLanguage::bindWidgetTip(button, palette[i].nameKey);
        button->setCursor(Qt::PointingHandCursor);
        group->addButton(button, i);
        buttons.append(button);
    }
    return buttons;
}

// Must be given the property name used in makeColorButtons. QColor's comparison includes alpha and
// colour model, and a colour that matches no button leaves the current check as it was.
void OptionBubbleBar::checkColorButton(const QList<QPointer<QPushButton>>& buttons, const char* property,
                                       const QColor& color)
{
    for (const QPointer<QPushButton>& button : buttons) {
        if (!button)
            continue;
        if (QColor(button->property(property).toString()) == color)
            button->setChecked(true);
    }
}

QIcon OptionBubbleBar::colorSwatchIcon(const QColor& color)
{
    static QHash<QString, QIcon> cache;
    const QString key = argbKey(color);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QPixmap pixmap(17, 17);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xd1, 0xd5, 0xdb), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(0.5, 0.5, 16, 16), 2, 2);
    // Painting has to end before the pixmap is handed to the icon.
    painter.end();
    return *cache.insert(key, QIcon(pixmap));
}

QIcon OptionBubbleBar::dotIcon(int diameter, const QColor& color)
{
    static QHash<QString, QIcon> cache;
    // Limited before the key is built, so requests for 2 and 4 share one cached icon.
    const int d = std::clamp(diameter, 4, 10);
    const QString key = QStringLiteral("%1:%2").arg(d).arg(argbKey(color));
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // The integer division keeps the origin on a whole pixel: a diameter of 5 starts at 6.
    painter.drawEllipse(QRectF((18 - d) / 2, (18 - d) / 2, d, d));
    painter.end();
    return *cache.insert(key, QIcon(pixmap));
}

QIcon OptionBubbleBar::cachedCheckableIcon(const QString& unchecked, const QString& checked)
{
    static QHash<QString, QIcon> cache;
    const QString key = unchecked + QLatin1Char('|') + checked;
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QIcon icon;
    // Styles can ask for the Active mode when a button has focus, so it gets the same two files as
    // Normal. QIcon derives the disabled look from these.
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Active}) {
        icon.addFile(unchecked, QSize(), mode, QIcon::Off);
        icon.addFile(checked, QSize(), mode, QIcon::On);
    }
    return *cache.insert(key, icon);
}
