#include "SettingsElidedLabel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace SettingsUi {

SettingsElidedLabel::SettingsElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Read by the text-fit checks: a value may be shortened here, with its tool tip.
    setProperty("elidesText", true);
}

SettingsElidedLabel::~SettingsElidedLabel() = default;

QString SettingsElidedLabel::shownText() const
{
    // Lines are set with fractional advances; an elision by the rounded width could still cut.
    const QFontMetricsF metrics(font());
    const qreal room = contentsRect().width() - 2 * margin();
    if (metrics.horizontalAdvance(text()) <= room)
        return text();
    return metrics.elidedText(text(), Qt::ElideRight, room);
}

QSize SettingsElidedLabel::minimumSizeHint() const
{
    // Room for the first letter and the ellipsis: the rest may go.
    const QSize whole = QLabel::minimumSizeHint();
    const int least = fontMetrics().horizontalAdvance(text().left(1) + QChar(0x2026)) + 2 * margin()
                      + contentsMargins().left() + contentsMargins().right();
    return {qMin(whole.width(), least), whole.height()};
}

bool SettingsElidedLabel::event(QEvent* event)
{
    // The whole value, only when the label shows less of it.
    if (event->type() == QEvent::ToolTip)
        setToolTip(shownText() == text() ? QString() : text());
    return QLabel::event(event);
}

void SettingsElidedLabel::paintEvent(QPaintEvent* event)
{
    const QString shown = shownText();
    // Kept with what is painted, so the tip is right before anyone asks for it.
    const QString tip = shown == text() ? QString() : text();
    if (toolTip() != tip)
        setToolTip(tip);
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, room, int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                          isEnabled(), shown, foregroundRole());
}

} // namespace SettingsUi
