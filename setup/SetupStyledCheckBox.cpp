/*
 * Paints a check box by hand while the style still decides where the indicator and the label go.
 * The look chosen at construction sets the object name that style sheets match, and later the
 * label's size and colour in paintEvent(). Both ways a check state changes, from code and by the
 * user, end in a text refresh and a repaint. A box flagged as the autostart box fetches its text
 * again at those moments; the others keep the text they were given.
 */
#include "SetupStyledCheckBox.h"

#include "InstallerLook.h"
#include "SetupLanguage.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace lmScreenSetup {

SetupStyledCheckBox::SetupStyledCheckBox(const QString& text, QWidget* parent, Look look)
    : QCheckBox(text, parent), m_look(look)
{
    // The style sheets give each look its spacing and indicator size by this name.
    setObjectName(look == Look::Wizard ? QStringLiteral("setupStyledCheckBox")
                                       : QStringLiteral("uninstallStyledCheckBox"));
    setCursor(Qt::PointingHandCursor);
}

// Does nothing until setAutoStartFlag(true) was called, so the flag has to be set before the first
// refresh.
void SetupStyledCheckBox::refreshAutoStartHint()
{
    if (!m_autoStart)
        return;
    setText(trSetup("setup.autoStart"));
    updateGeometry();
}

void SetupStyledCheckBox::paintEvent(QPaintEvent*)
{
    QStyleOptionButton option;
    option.initFrom(this);
    option.text = text();
    option.state |= isChecked() ? QStyle::State_On : QStyle::State_Off;
    // Both rectangles come from the style, so spacing and indicator size set in a style sheet move
    // the painted parts too.
    const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    const QRect contents = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(enabled ? InstallerLook::accent() : QColor(0xb8, 0xbc, 0xc4));
        painter.drawRoundedRect(QRectF(indicator), 4, 4);
        painter.setPen(QPen(enabled ? QColor(Qt::white) : QColor(0xf3, 0xf4, 0xf6), 1.8, Qt::SolidLine,
                            Qt::RoundCap, Qt::RoundJoin));
        // For an indicator of 18 by 18 at the origin, right() and bottom() are 17 and the middle
        // is 8: the tick runs from (4, 8.5) through (7.5, 12.5) to (13.5, 5.5).
        const int middle = (indicator.top() + indicator.bottom()) / 2;
        const QPointF corner(indicator.left() + 7.5, indicator.bottom() - 4.5);
        painter.drawLine(QPointF(indicator.left() + 4, middle + 0.5), corner);
        painter.drawLine(corner, QPointF(indicator.right() - 3.5, indicator.top() + 5.5));
    } else {
        // Half a pixel inwards, so that the outline one pixel wide lies on whole pixels and stays
        // inside the indicator.
        const QRectF square = QRectF(indicator).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(enabled ? QColor(Qt::white) : QColor(0xed, 0xf2, 0xf8));
        painter.drawRoundedRect(square, 4, 4);
        QPen outline(enabled ? QColor(0xc4, 0xce, 0xdb) : QColor(0xd5, 0xde, 0xeb), 1);
        outline.setCosmetic(true);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(outline);
        painter.drawRoundedRect(square, 4, 4);
    }
    const bool wizard = m_look == Look::Wizard;
    QFont label = font();
    label.setPixelSize(wizard ? 13 : 14);
    label.setWeight(QFont::Normal);
    painter.setFont(label);
    const QColor labelColor = wizard ? QColor(0x33, 0x41, 0x5c) : QColor(0x1f, 0x29, 0x37);
    painter.setPen(enabled ? labelColor : QColor(0xb8, 0xc2, 0xd1));
    painter.drawText(contents, Qt::AlignLeft | Qt::AlignVCenter, text());
}

void SetupStyledCheckBox::changeEvent(QEvent* event)
{
    QCheckBox::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

// Qt calls this when code sets the state; a click by the user comes through nextCheckState()
// instead, so both need the refresh.
void SetupStyledCheckBox::checkStateSet()
{
    QCheckBox::checkStateSet();
    refreshAutoStartHint();
    update();
}

void SetupStyledCheckBox::nextCheckState()
{
    QCheckBox::nextCheckState();
    refreshAutoStartHint();
    update();
}

} // namespace lmScreenSetup
