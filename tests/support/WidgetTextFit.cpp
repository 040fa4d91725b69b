#include "WidgetTextFit.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QWidget>

namespace {

QString shown(const QString& text)
{
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// The part of the widget that its ancestors up to the window leave visible.
QRect visiblePart(QWidget* widget, QWidget* window)
{
    QRect visible(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (QWidget* parent = widget->parentWidget(); parent && parent != window; parent = parent->parentWidget())
        visible &= QRect(parent->mapTo(window, QPoint(0, 0)), parent->size());
    return visible & window->rect();
}

} // namespace

QStringList WidgetTextFit::problems(QWidget* window)
{
    QStringList found;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window))
            continue;
        auto* label = qobject_cast<QLabel*>(widget);
        auto* button = qobject_cast<QAbstractButton*>(widget);
        const QString text = label ? shown(label->text()) : button ? button->text() : QString();
        if (!text.trimmed().isEmpty()) {
            const QRect whole(widget->mapTo(window, QPoint(0, 0)), widget->size());
            if (visiblePart(widget, window) != whole)
                found << QStringLiteral("\"%1\" is cut by its container").arg(text);
        }
        if (label && !text.trimmed().isEmpty()) {
            if (!label->wordWrap() && label->sizeHint().width() > label->width())
                found << QStringLiteral("label \"%1\" needs %2 px, has %3")
                             .arg(text)
                             .arg(label->sizeHint().width())
                             .arg(label->width());
            if (label->wordWrap() && label->heightForWidth(label->width()) > label->height() + 1)
                found << QStringLiteral("label \"%1\" needs height %2, has %3")
                             .arg(text)
                             .arg(label->heightForWidth(label->width()))
                             .arg(label->height());
        }
        if (button && !text.trimmed().isEmpty() && button->sizeHint().width() > button->width())
            found << QStringLiteral("button \"%1\" needs %2 px, has %3")
                         .arg(text)
                         .arg(button->sizeHint().width())
                         .arg(button->width());
    }
    return found;
}
