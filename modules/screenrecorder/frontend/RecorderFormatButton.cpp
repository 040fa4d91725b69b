/*
 * Makes a plain widget clickable by calling onClicked when the left button is released. One flag,
 * changed through setInteractionEnabled, gates the click, picks the cursor and is mirrored in a
 * dynamic property for the style sheet.
 */
#include "RecorderFormatButton.h"

#include <QMouseEvent>
#include <QStyle>

namespace {
constexpr int kButtonHeight = 24;
}

RecorderFormatButton::RecorderFormatButton(const QString& objectName, QWidget* parent) : QWidget(parent)
{
    setObjectName(objectName);
    setAttribute(Qt::WA_Hover);
    // A QWidget subclass does not draw a style sheet background unless this is set.
    setAttribute(Qt::WA_StyledBackground);
    setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setProperty("interactionEnabled", true);
    setCursor(Qt::PointingHandCursor);
}

void RecorderFormatButton::setInteractionEnabled(bool enabled)
{
    if (enabled == m_interactionEnabled)
        return;
    m_interactionEnabled = enabled;
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setProperty("interactionEnabled", enabled);
    // Rules that select on the property only apply after a new polish.
    if (QStyle* current = style()) {
        current->unpolish(this);
        current->polish(this);
    }
    // The new polish may apply other sizes, so the height is pinned again and the width held at
    // its current value.
    setFixedSize(width(), kButtonHeight);
    update();
}

QSize RecorderFormatButton::sizeHint() const
{
    return QSize(width(), kButtonHeight);
}

QSize RecorderFormatButton::minimumSizeHint() const
{
    return QSize(width(), kButtonHeight);
}

void RecorderFormatButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Calling an empty std::function would throw, so a button without a handler ignores the click.
    if (m_interactionEnabled && event->button() == Qt::LeftButton && onClicked)
        onClicked();
    QWidget::mouseReleaseEvent(event);
}

void RecorderFormatButton::focusInEvent(QFocusEvent* event)
{
    if (m_interactionEnabled)
        setCursor(Qt::PointingHandCursor);
    QWidget::focusInEvent(event);
}
