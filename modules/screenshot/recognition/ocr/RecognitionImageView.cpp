/*
 * Gives the recognition panes their shared zooming, panning and hit-box drawing. Scale, offset and
 * rotation are left to m_viewport; the widget itself keeps only the drag state. Subclasses call
 * startPan, panTo and stopPan from their own mouse handling and draw hits with paintHitBox and
 * paintCaptionTab, passing boxes in widget coordinates.
 */
#include "RecognitionImageView.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace {

const QColor kHitBlue(1, 83, 229);
const QColor kHitRed(220, 38, 38);
const QColor kHitBlueFill(1, 83, 229, 25);
const QColor kHitRedFill(220, 38, 38, 32);

constexpr double kBoxRadius = 4.0;
constexpr double kCaptionHeight = 26.0;
constexpr double kCaptionMinTextWidth = 40.0;
constexpr double kCaptionPadding = 16.0;

} // namespace

RecognitionImageView::RecognitionImageView(QWidget* parent, const char* objectName, const char* logName)
    : QWidget(parent)
    , m_viewport(this, logName)
{
    // Strong focus lets the pane take key presses after a click or Tab, mouse tracking delivers
    // moves with no button held, and WA_StyledBackground is what makes a QWidget subclass paint
    // its style sheet background.
    setObjectName(QString::fromLatin1(objectName));
    setCursor(Qt::SizeAllCursor);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(1, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_StyledBackground);
}

QColor RecognitionImageView::hitColor(bool selected)
{
    return selected ? kHitRed : kHitBlue;
}

// Only the Ctrl bit is tested, so Ctrl+Shift+= works too, which is how many keyboards type a plus.
bool RecognitionImageView::zoomByKey(const QKeyEvent* event)
{
    if (!event || !(event->modifiers() & Qt::ControlModifier))
        return false;
    const int key = event->key();
    if (key == Qt::Key_Plus || key == Qt::Key_Equal)
        zoomIn();
    else if (key == Qt::Key_Minus)
        zoomOut();
    else
        return false;
    return true;
}

void RecognitionImageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_viewport.widgetResized();
    update();
}

void RecognitionImageView::startPan(const QPoint& position)
{
    m_panning = true;
    m_lastPanPosition = position;
}

// Moves by the step since the last position, then stores the new one: a press at x = 10 and moves
// to 15 and 18 pan by 5 and 3. m_panning is not tested here.
void RecognitionImageView::panTo(const QPoint& position)
{
    m_viewport.panBy(QPointF(position - m_lastPanPosition));
    m_lastPanPosition = position;
}

void RecognitionImageView::paintHitBox(QPainter& painter, const QRectF& box, bool selected)
{
    QPen pen(hitColor(selected), selected ? 2.0 : 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    // A cosmetic pen keeps its width in pixels whatever transform the painter carries.
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(selected ? kHitRedFill : kHitBlueFill);
    painter.drawRoundedRect(box, kBoxRadius, kBoxRadius);
}

QRectF RecognitionImageView::captionTabRect(const QRectF& box, double width, const QRectF& inside,
                                            bool belowWhenClipped)
{
    // A box with its top at 20 would put the tab at -6, so the tab goes to 20, or to the box's
    // bottom with belowWhenClipped.
    double top = box.top() - kCaptionHeight;
    if (top < 2.0)
        top = belowWhenClipped ? box.bottom() : box.top();
    QRectF tab(box.left(), top, width, kCaptionHeight);
    // A box wholly outside is not clamped, so its tab does not stick to the edge. With inside from
    // 1 to 399, a tab 76 wide for a box at 380 moves left to 323. The outer max lets the left and
    // top edges win when the tab is larger than inside.
    if (box.intersects(inside)) {
        tab.moveLeft(std::max(inside.left(), std::min(tab.left(), inside.right() - tab.width())));
        tab.moveTop(std::max(inside.top(), std::min(tab.top(), inside.bottom() - tab.height())));
    }
    return tab;
}

// Leaves its font, pen and brush set on the painter.
void RecognitionImageView::paintCaptionTab(QPainter& painter, const QRectF& box, const QString& text,
                                           const QColor& fill, bool belowWhenClipped) const
{
    QFont font = painter.font();
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    // Short texts share a minimum width: 8 pixels of text still gives 40 + 16 = 56.
    const double width = std::max(QFontMetricsF(font).horizontalAdvance(text), kCaptionMinTextWidth) + kCaptionPadding;
    const QRectF tab = captionTabRect(box, width, QRectF(rect()).adjusted(1, 1, -1, -1), belowWhenClipped);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(tab, 2.0, 2.0);
    painter.setPen(Qt::white);
    painter.drawText(tab, Qt::AlignCenter, text);
}
