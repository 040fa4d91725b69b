#include "WidgetTextFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QtMath>
#include <QTextDocumentFragment>
#include <QWidget>

namespace {

QString shown(const QString& text)
{
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// Width the style leaves a button for its text and icon: inside its border and padding (a style
// sheet's maximum width can make the button narrower than its text, and its size hint with it).
int buttonContentsWidth(QAbstractButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (qobject_cast<QPushButton*>(button))
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    if (qobject_cast<QCheckBox*>(button))
        return button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button).width();
    if (qobject_cast<QRadioButton*>(button))
        return button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button).width();
    return button->contentsRect().width();
}

int buttonContentsNeeded(QAbstractButton* button, const QString& text)
{
    const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    return button->fontMetrics().horizontalAdvance(QString(text).remove(QLatin1Char('&'))) + icon;
}

// A wrapped label breaks its lines where the text allows; a piece between two such places
// that is wider than the label is cut wherever it runs out of room, mid-word.
QString widestUnbreakable(QLabel* label, const QString& text, int* needed)
{
    const int room = label->contentsRect().width() - 2 * label->margin() - qMax(0, label->indent());
    const QFontMetricsF metrics(label->font());
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    int start = 0;
    for (int end = breaks.toNextBoundary(); end >= 0; end = breaks.toNextBoundary()) {
        const QString piece = text.mid(start, end - start).trimmed();
        start = end;
        if (metrics.horizontalAdvance(piece) > room + 0.5) {
            *needed = qCeil(metrics.horizontalAdvance(piece));
            return piece;
        }
    }
    return QString();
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
            // A label that says it elides shortens a long value on purpose, with "…" and a tool tip.
            if (!label->wordWrap() && !label->property("elidesText").toBool()
                && label->sizeHint().width() > label->width())
                found << QStringLiteral("label \"%1\" needs %2 px, has %3")
                             .arg(text)
                             .arg(label->sizeHint().width())
                             .arg(label->width());
            int needed = 0;
            if (label->wordWrap()) {
                for (const QString& line : text.split(QLatin1Char('\n'))) {
                    const QString piece = widestUnbreakable(label, line, &needed);
                    if (!piece.isEmpty())
                        found << QStringLiteral("label \"%1\" breaks inside \"%2\" (%3 px, has %4)")
                                     .arg(text, piece)
                                     .arg(needed)
                                     .arg(label->contentsRect().width());
                }
            }
            if (label->wordWrap() && label->heightForWidth(label->width()) > label->height() + 1)
                found << QStringLiteral("label \"%1\" needs height %2, has %3")
                             .arg(text)
                             .arg(label->heightForWidth(label->width()))
                             .arg(label->height());
        }
        // A button that wraps its label (it has a height for its width) needs the height of its lines.
        if (button && !text.trimmed().isEmpty() && button->hasHeightForWidth()) {
            if (button->heightForWidth(button->width()) > button->height() + 1)
                found << QStringLiteral("button \"%1\" needs height %2, has %3")
                             .arg(text)
                             .arg(button->heightForWidth(button->width()))
                             .arg(button->height());
        } else if (button && !text.trimmed().isEmpty() && buttonContentsNeeded(button, text) > buttonContentsWidth(button))
            found << QStringLiteral("button \"%1\" needs %2 px inside, has %3")
                         .arg(text)
                         .arg(buttonContentsNeeded(button, text))
                         .arg(buttonContentsWidth(button));
    }
    return found;
}
