/*
 * Receives the pointer over the selection and passes it on in global coordinates to
 * RecorderOverlayWidget, which does the editing and holds the active handle; this class asks it
 * whether a drag is running. Input arrives by one of two routes: as Qt events of this nearly
 * transparent widget, or through the handlers of an input-only window. On the second route the
 * widget is not shown itself, and event() copies its geometry, visibility, stacking and cursor to
 * the input-only window. Both routes must treat buttons, drags and the cursor alike, so a change
 * to one belongs in the other too.
 */
#include "RecorderSelectionHitWindow.h"

#include "RecorderOverlayWidget.h"

#include <platform/DesktopCompositor.h>
#include <platform/InputOnlyWindow.h>

#include <QDebug>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

namespace {
// Without a compositor on X11, the almost clear fill of paintEvent would show as an opaque black
// area over the selection, so a window that draws nothing is used there.
bool wantsInputOnlyWindow()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && !DesktopCompositor::isCompositing();
}
} // namespace

RecorderSelectionHitWindow::RecorderSelectionHitWindow(RecorderOverlayWidget* overlay)
    : RecorderSelectionHitWindow(overlay, wantsInputOnlyWindow())
{
}

// The widget is a top-level window without a Qt parent, so no parent deletes it.
RecorderSelectionHitWindow::RecorderSelectionHitWindow(RecorderOverlayWidget* overlay, bool inputOnly)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_overlay(overlay)
{
    setObjectName(QStringLiteral("recorderSelectionHitWindow"));
    setWindowTitle(QStringLiteral("LMScreen recorder selection"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Showing the window must not take the keyboard focus from the application being recorded.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, Qt sends mouse moves only while a button is held, and the cursor could not
    // follow the handles.
    setMouseTracking(true);
    if (inputOnly) {
        InputOnlyWindow::Handlers handlers;
        handlers.press = [this](const QPoint& p, Qt::MouseButton b) { handlePress(p, b); };
        handlers.release = [this](const QPoint& p, Qt::MouseButton b) { handleRelease(p, b); };
        handlers.move = [this](const QPoint& p, Qt::MouseButtons b) { handleMove(p, b); };
        handlers.enter = [this](const QPoint& p) { handleEnter(p); };
        handlers.leave = [this] { handleLeave(); };
        m_inputOnly = InputOnlyWindow::create(std::move(handlers));
        // Set only when the input-only window was really created. If create() returns null, this
        // widget stays an ordinary window and takes the input through its own events.
        if (m_inputOnly)
            setAttribute(Qt::WA_DontShowOnScreen);
    }
}

RecorderSelectionHitWindow::~RecorderSelectionHitWindow() = default;

// Moving the whole selection counts as a drag too, since Move is a handle other than None.
bool RecorderSelectionHitWindow::dragActive() const
{
    return m_overlay && m_overlay->activeHandle() != RecorderOverlayWidget::None;
}

void RecorderSelectionHitWindow::takePointerGrab()
{
    // The input-only window keeps the pointer through the pressed button's implicit grab.
    if (!m_inputOnly)
        grabMouse();
    // Remembered separately because QWidget::mouseGrabber() knows nothing of a grab held by the
    // input-only window.
    m_grabbing = true;
}

bool RecorderSelectionHitWindow::holdsPointerGrab() const
{
    return m_grabbing || QWidget::mouseGrabber() == this;
}

// Qt's grab is released only if this widget holds it, so a grab taken by another widget survives
// the call.
void RecorderSelectionHitWindow::releasePointerGrab()
{
    if (m_inputOnly)
        m_inputOnly->releasePointer();
    else if (QWidget::mouseGrabber() == this)
        releaseMouse();
    m_grabbing = false;
}

// The region is in this widget's own coordinates, not global ones. An unchanged region returns
// early and spares the window system a new shape.
void RecorderSelectionHitWindow::setInputRegion(const QRegion& local)
{
    if (local == m_inputRegion)
        return;
    m_inputRegion = local;
    const bool whole = local == QRegion(rect());
    if (m_inputOnly) {
        m_inputOnly->setInputRegion(whole ? QRegion() : local);
        return;
    }
    // The window's shape bounds its input too, so a masked-out part lets clicks through.
    if (whole)
        clearMask();
    else
        setMask(local);
}

void RecorderSelectionHitWindow::handlePress(const QPoint& global, Qt::MouseButton button)
{
    if (button == Qt::LeftButton && m_overlay)
        m_overlay->hitPressGlobal(global);
}

void RecorderSelectionHitWindow::handleRelease(const QPoint& global, Qt::MouseButton button)
{
    if (button == Qt::LeftButton && m_overlay)
        m_overlay->hitReleaseGlobal(global);
}

// A move edits the selection only with an active handle and the left button held. In other cases,
// a drag whose button is no longer reported as held among them, it just refreshes the cursor.
void RecorderSelectionHitWindow::handleMove(const QPoint& global, Qt::MouseButtons buttons)
{
    if (!m_overlay)
        return;
    if (dragActive() && (buttons & Qt::LeftButton))
        m_overlay->hitMoveGlobal(global, buttons);
    else
        m_overlay->hitUpdateCursorGlobal(global);
}

void RecorderSelectionHitWindow::handleEnter(const QPoint& global)
{
    if (m_overlay && !dragActive())
        m_overlay->hitUpdateCursorGlobal(global);
}

// During a drag the pointer may run outside the window, and the cursor of the dragged handle has
// to stay.
void RecorderSelectionHitWindow::handleLeave()
{
    if (m_overlay && !dragActive())
        unsetCursor();
}

bool RecorderSelectionHitWindow::event(QEvent* event)
{
    // Done ahead of the overlay check, so the input-only window follows this widget even while
    // there is no overlay.
    if (m_inputOnly) {
        // The input-only window follows this (never drawn) widget.
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            m_inputOnly->setGeometry(geometry());
            break;
        case QEvent::Show:
            // The geometry is set before showing, so the window does not appear at an earlier
            // place first.
            m_inputOnly->setGeometry(geometry());
            m_inputOnly->show();
            m_inputOnly->raise();
            break;
        case QEvent::Hide:
            m_inputOnly->hide();
            break;
        case QEvent::ZOrderChange:
            m_inputOnly->raise();
            break;
        case QEvent::CursorChange:
            // Qt sends CursorChange for setCursor and unsetCursor alike; this attribute tells
            // which of them it was.
            if (testAttribute(Qt::WA_SetCursor))
                m_inputOnly->setCursorShape(cursor().shape());
            else
                m_inputOnly->unsetCursor();
            break;
        default:
            break;
        }
    }
    if (!m_overlay) {
        qWarning() << "[ScreenRecorder] RecorderSelectionHitWindow::event aborted: overlay is null";
        return QWidget::event(event);
    }
    if (event->type() == QEvent::HoverMove) {
        // Hover positions are relative to the widget, while the overlay works with global ones.
        // The mapping is done in floating point and rounded once at the end.
        if (!dragActive())
            m_overlay->hitUpdateCursorGlobal(mapToGlobal(static_cast<QHoverEvent*>(event)->position()).toPoint());
    } else if (event->type() == QEvent::HoverLeave) {
        if (!dragActive())
            unsetCursor();
    }
    return QWidget::event(event);
}

void RecorderSelectionHitWindow::mousePressEvent(QMouseEvent* event)
{
    if (!m_overlay) {
        qWarning() << "[ScreenRecorder] RecorderSelectionHitWindow::mousePressEvent aborted: overlay is null";
        QWidget::mousePressEvent(event);
        return;
    }
    // Other buttons go to QWidget's default handling and never start an edit.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_overlay->hitPressGlobal(event->globalPosition().toPoint());
    event->accept();
}

void RecorderSelectionHitWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_overlay) {
        qWarning() << "[ScreenRecorder] RecorderSelectionHitWindow::mouseReleaseEvent aborted: overlay is null";
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_overlay->hitReleaseGlobal(event->globalPosition().toPoint());
    event->accept();
}

void RecorderSelectionHitWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_overlay) {
        qWarning() << "[ScreenRecorder] RecorderSelectionHitWindow::mouseMoveEvent aborted: overlay is null";
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint global = event->globalPosition().toPoint();
    // The same condition as in handleMove. A drag step is accepted and ends here; a plain move
    // updates the cursor and then goes on to the base class.
    if (dragActive() && (event->buttons() & Qt::LeftButton)) {
        m_overlay->hitMoveGlobal(global, event->buttons());
        event->accept();
        return;
    }
    m_overlay->hitUpdateCursorGlobal(global);
    QWidget::mouseMoveEvent(event);
}

void RecorderSelectionHitWindow::enterEvent(QEnterEvent* event)
{
    if (!m_overlay) {
        qWarning() << "[ScreenRecorder] RecorderSelectionHitWindow::enterEvent aborted: overlay is null";
        QWidget::enterEvent(event);
        return;
    }
    // The pointer can enter and rest without a further move, so the cursor is set at once.
    if (!dragActive())
        m_overlay->hitUpdateCursorGlobal(event->globalPosition().toPoint());
    QWidget::enterEvent(event);
}

void RecorderSelectionHitWindow::leaveEvent(QEvent* event)
{
    if (!m_overlay) {
        qWarning() << "[ScreenRecorder] RecorderSelectionHitWindow::leaveEvent aborted: overlay is null";
        QWidget::leaveEvent(event);
        return;
    }
    if (!dragActive())
        unsetCursor();
    QWidget::leaveEvent(event);
}

void RecorderSelectionHitWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Source mode replaces the pixels instead of blending over them, so repeated painting leaves
    // the alpha at 1 of 255 and the area does not darken.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), QColor(0, 0, 0, 1));
}
