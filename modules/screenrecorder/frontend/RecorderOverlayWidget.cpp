#include "RecorderOverlayWidget.h"

#include <RecorderInputHintEngine.h>
#include <platform/DesktopCompositor.h>

#include <QGuiApplication>
#include <QPainter>

namespace {
constexpr int kBorderWidth = 2;
constexpr int kCountdownDisc = 96;
const QColor kShade(0, 0, 0, 110);
} // namespace

RecorderOverlayWidget::RecorderOverlayWidget(QWidget* parent)
    : RecorderOverlayWidget(QGuiApplication::platformName() == QLatin1String("xcb") && DesktopCompositor::isCompositing(),
                            parent)
{
}

RecorderOverlayWidget::RecorderOverlayWidget(bool compositing, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
                          | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint)
    , m_compositing(compositing)
{
    setObjectName(QStringLiteral("recorderOverlay"));
    setWindowTitle(QStringLiteral("LMScreen recorder overlay"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    if (m_compositing)
        setAttribute(Qt::WA_TranslucentBackground);
    setToolTip(borderToolTip(Selection));
}

void RecorderOverlayWidget::setSelectionRectChangedHandler(std::function<void(const QRect&)> handler)
{
    m_selectionRectChangedHandler = std::move(handler);
}

void RecorderOverlayWidget::setSelectionRectGlobal(const QRect& rect)
{
    const QRect normalized = rect.normalized();
    if (normalized == m_selectionRectGlobal)
        return;
    m_selectionRectGlobal = normalized;
    updateShape();
    update();
    if (m_selectionRectChangedHandler)
        m_selectionRectChangedHandler(m_selectionRectGlobal);
}

void RecorderOverlayWidget::setCountdownValue(int value)
{
    m_countdownValue = std::max(0, value);
    updateShape();
    update();
}

void RecorderOverlayWidget::setBorderVisualState(BorderVisualState state)
{
    m_borderVisualState = state;
    setToolTip(borderToolTip(state));
    update();
}

void RecorderOverlayWidget::setHandlesVisible(bool visible)
{
    m_handlesVisible = visible;
    update();
}

void RecorderOverlayWidget::setInputTransparent(bool transparent)
{
    m_inputTransparent = transparent;
}

void RecorderOverlayWidget::setInputHintEngine(RecorderInputHintEngine* engine)
{
    m_inputHintEngine = engine;
}

void RecorderOverlayWidget::setInputHintPaintOptions(bool mouse, bool keyboard)
{
    m_showMouseHints = mouse;
    m_showKeyboardHints = keyboard;
}

QColor RecorderOverlayWidget::borderColor(int state)
{
    if (state == Recording)
        return QColor(229, 62, 49);
    if (state == Paused)
        return QColor(251, 195, 31);
    return QColor(0x33, 0x88, 0xff);
}

QString RecorderOverlayWidget::borderToolTip(int state)
{
    if (state == Recording)
        return QStringLiteral("录制中");
    if (state == Paused)
        return QStringLiteral("暂停");
    return QStringLiteral("选区");
}

QRect RecorderOverlayWidget::selectionRectLocal() const
{
    if (!m_selectionRectGlobal.isValid())
        return QRect();
    return m_selectionRectGlobal.translated(-geometry().topLeft());
}

QRect RecorderOverlayWidget::countdownDiscRect() const
{
    const QRect hole = selectionRectLocal();
    if (m_countdownValue <= 0 || hole.isEmpty())
        return QRect();
    const int side = std::min({kCountdownDisc, hole.width(), hole.height()});
    QRect disc(0, 0, side, side);
    disc.moveCenter(hole.center());
    return disc;
}

QRegion RecorderOverlayWidget::visibleRegion() const
{
    const QRect hole = selectionRectLocal();
    QRegion region;
    if (hole.isEmpty())
        region = m_compositing ? QRegion(rect()) : QRegion();
    else if (m_compositing)
        region = QRegion(rect()).subtracted(QRegion(hole));
    else
        region = QRegion(hole.adjusted(-kBorderWidth, -kBorderWidth, kBorderWidth, kBorderWidth))
                     .subtracted(QRegion(hole));
    // The countdown ends before the first frame is taken, so its disc may lie over the hole.
    const QRect disc = countdownDiscRect();
    if (!disc.isEmpty())
        region += QRegion(disc, QRegion::Ellipse);
    return region.intersected(QRegion(rect()));
}

void RecorderOverlayWidget::updateShape()
{
    QRegion region = visibleRegion();
    // An empty mask would mean "no mask": keep one pixel instead.
    if (region.isEmpty())
        region = QRegion(0, 0, 1, 1);
    setMask(region);
}

void RecorderOverlayWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateShape();
}

void RecorderOverlayWidget::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    updateShape();
}

void RecorderOverlayWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect hole = selectionRectLocal();
    if (m_compositing) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), kShade);
        if (!hole.isEmpty())
            painter.fillRect(hole, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (!hole.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(borderColor(m_borderVisualState));
        const QRegion frame =
            QRegion(hole.adjusted(-kBorderWidth, -kBorderWidth, kBorderWidth, kBorderWidth)).subtracted(QRegion(hole));
        for (const QRect& r : frame)
            painter.drawRect(r);
    }
    const QRect disc = countdownDiscRect();
    if (!disc.isEmpty()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(17, 24, 39, m_compositing ? 200 : 255));
        painter.drawEllipse(disc);
        QFont font = painter.font();
        font.setPixelSize(std::max(12, disc.height() / 2));
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(disc, Qt::AlignCenter, QString::number(m_countdownValue));
    }
}
