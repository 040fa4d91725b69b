/*
 * Raises a QLabel's minimum and preferred widths to that of its widest word, so a layout that
 * honours the hints does not have to break inside a word.
 */
#include "WholeWordsLabel.h"

#include <cmath>

#include <QFontMetricsF>
#include <QRegularExpression>

namespace SettingsUi {

namespace {

int widestWord(const QLabel& label)
{
    // Fractional advances: a line one pixel short of the word's true width breaks it.
    const QFontMetricsF metrics(label.font());
    qreal widest = 0;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString& word : label.text().split(blanks, Qt::SkipEmptyParts))
        widest = qMax(widest, metrics.horizontalAdvance(word));
    const QMargins margins = label.contentsMargins();
    // Rounds up and adds a spare pixel: a word 57.2 wide gives 58 + 1 = 59 before the margins. A
    // negative indent counts as zero.
    return int(std::ceil(widest)) + 1 + margins.left() + margins.right() + 2 * label.margin() + qMax(0, label.indent());
}

} // namespace

WholeWordsLabel::~WholeWordsLabel() = default;

QSize WholeWordsLabel::minimumSizeHint() const
{
    QSize hint = QLabel::minimumSizeHint();
    hint.setWidth(qMax(hint.width(), widestWord(*this)));
    return hint;
}

QSize WholeWordsLabel::sizeHint() const
{
    QSize hint = QLabel::sizeHint();
    hint.setWidth(qMax(hint.width(), widestWord(*this)));
    return hint;
}

} // namespace SettingsUi
