#include "SettingsFolderLineEdit.h"

#include <QDir>
#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace SettingsUi {

namespace {

// QLineEdit keeps this much room inside its contents rectangle on each side.
constexpr int kLineEditHorizontalMargin = 2;
constexpr int kLineEditVerticalMargin = 1;

} // namespace

SettingsFolderLineEdit::SettingsFolderLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

SettingsFolderLineEdit::~SettingsFolderLineEdit() = default;

bool SettingsFolderLineEdit::event(QEvent* event)
{
    // The tip is taken when it is asked for: the dialog fills the field with its signals blocked.
    if (event->type() == QEvent::ToolTip)
        setToolTip(QDir::toNativeSeparators(text().trimmed()));
    return QLineEdit::event(event);
}

QRect SettingsFolderLineEdit::textRoom() const
{
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    QRect room = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    room = room.marginsRemoved(textMargins());
    return room.adjusted(kLineEditHorizontalMargin, kLineEditVerticalMargin, -kLineEditHorizontalMargin,
                         -kLineEditVerticalMargin);
}

QString SettingsFolderLineEdit::shownText() const
{
    if (hasFocus())
        return text();
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, textRoom().width());
}

void SettingsFolderLineEdit::paintEvent(QPaintEvent* event)
{
    const QString shown = shownText();
    if (shown == text()) {
        QLineEdit::paintEvent(event);
        return;
    }
    // The frame as the line edit draws it, then the shortened path where its text would be.
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.setFont(font());
    painter.drawText(textRoom(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace SettingsUi
