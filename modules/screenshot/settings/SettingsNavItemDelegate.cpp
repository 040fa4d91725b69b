#include "SettingsNavItemDelegate.h"

#include "SettingsNavIcon.h"

#include <QDebug>
#include <QFontInfo>
#include <QFontMetrics>
#include <QListView>
#include <QPainter>
#include <QWidget>

namespace SettingsUi {

namespace {

// Below this an entry would read smaller than the page texts beside it.
constexpr int kSmallestPixelSize = 11;

// The width of a row: the list lays its entries out across the viewport, less its spacing.
int rowWidth(const QStyleOptionViewItem& option)
{
    if (const auto* view = qobject_cast<const QListView*>(option.widget))
        return view->viewport()->width() - 2 * view->spacing();
    return option.rect.width();
}

} // namespace

SettingsNavItemDelegate::~SettingsNavItemDelegate() = default;

QRect SettingsNavItemDelegate::textRect(const QRect& r)
{
    // 6 px padding, a 16 px icon, a 5 px gap, the text, 6 px padding.
    const int textLeft = r.left() + 6 + 16 + 5;
    return QRect(textLeft, r.top(), qMax(0, r.right() - 6 - textLeft), r.height());
}

SettingsNavItemDelegate::TextLayout SettingsNavItemDelegate::layoutText(const QString& text, const QFont& font,
                                                                        int width)
{
    TextLayout layout;
    layout.font = font;
    const int basePixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    // The column's size first: one line, else two lines broken at the blank that leaves the
    // wider line narrowest; only then a pixel smaller.
    for (int pixels = basePixels; pixels >= qMin(basePixels, kSmallestPixelSize); --pixels) {
        QFont sized(font);
        sized.setPixelSize(pixels);
        const QFontMetrics metrics(sized);
        if (metrics.horizontalAdvance(text) <= width)
            return {sized, {text}, true};
        int best = width + 1;
        QStringList bestLines;
        for (qsizetype blank = text.indexOf(QLatin1Char(' ')); blank > 0;
             blank = text.indexOf(QLatin1Char(' '), blank + 1)) {
            const QString first = text.left(blank).trimmed();
            const QString second = text.mid(blank + 1).trimmed();
            const int wider = qMax(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
            if (!first.isEmpty() && !second.isEmpty() && wider < best) {
                best = wider;
                bestLines = {first, second};
            }
        }
        if (!bestLines.isEmpty())
            return {sized, bestLines, true};
    }
    layout.lines = {QFontMetrics(font).elidedText(text, Qt::ElideRight, width)};
    return layout;
}

QSize SettingsNavItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    // Never wider than the row: a wider hint makes the list lay the entry out past its edge,
    // where the text and the plate's corner are cut off.
    const int width = rowWidth(option);
    if (width > 0)
        size.setWidth(qMin(size.width(), width));
    const TextLayout layout = layoutText(opt.text, opt.font, textRect(QRect(0, 0, width, size.height())).width());
    // Each further line makes the row taller by a line, so the text keeps the padding of a
    // one-line row above and below.
    size.rheight() += (layout.lines.size() - 1) * QFontMetrics(layout.font).lineSpacing();
    return size;
}

void SettingsNavItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    if (!painter) {
        qWarning() << "[Screenshot] SettingsNavItemDelegate::paint aborted: painter is null";
        return;
    }
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    const QRect r = opt.rect;
    const bool selected = opt.state.testFlag(QStyle::State_Selected);
    const bool hovered = opt.state.testFlag(QStyle::State_MouseOver);
    if (selected || hovered) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(41, 115, 240, selected ? 31 : 15));
        painter->drawRoundedRect(QRectF(r.left() + 0.5, r.top() + 0.5, r.width() - 1, r.height() - 1), 7, 7);
    }

    const int centre = (r.top() + r.bottom()) / 2;
    const QRect iconRect(r.left() + 6, centre - 8, 16, 16);
    const QColor colour(0x15, 0x24, 0x3b);
    const double ratio = opt.widget ? opt.widget->devicePixelRatioF() : 1.0;
    paintSettingsNavIcon(painter, iconRect, index.data(Qt::UserRole).toString(), colour, ratio);

    const QRect textRect = SettingsNavItemDelegate::textRect(r);
    const TextLayout layout = layoutText(opt.text, opt.font, textRect.width());
    const int lineSpacing = QFontMetrics(layout.font).lineSpacing();
    painter->setPen(colour);
    painter->setFont(layout.font);
    // The lines as one block, centred in the row beside the icon.
    QRect line(textRect.left(), centre + 1 - lineSpacing * int(layout.lines.size()) / 2, textRect.width(), lineSpacing);
    for (const QString& text : layout.lines) {
        painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, text);
        line.translate(0, lineSpacing);
    }
    painter->restore();
}

} // namespace SettingsUi
