/*
 * Answers a layout's height-for-width question with the largest of the current text's height and
 * that of each reserved text.
 */
#include "SettingsReservedHintLabel.h"

#include "ScreenshotLanguage.h"

#include <QFontMetrics>

namespace SettingsUi {

SettingsReservedHintLabel::SettingsReservedHintLabel(QWidget* parent) : QLabel(parent)
{
    setWordWrap(true);
    QSizePolicy policy = sizePolicy();
    // A layout normally gives a hidden widget no room, and the widgets below would move up.
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
}

void SettingsReservedHintLabel::setReservedTextKeys(const QList<const char*>& keys)
{
    m_keys = keys;
    updateGeometry();
}

int SettingsReservedHintLabel::heightForWidth(int width) const
{
    int height = QLabel::heightForWidth(width);
    const QMargins margins = contentsMargins();
    const int frame = 2 * margin();
    const int textWidth = qMax(1, width - margins.left() - margins.right() - frame);
    const QFontMetrics metrics(font());
    for (const char* key : m_keys) {
        // The height of 1 << 20 leaves the wrapped text unbounded downwards, so the text width
        // alone decides the line breaks.
        const QRect bounds = metrics.boundingRect(QRect(0, 0, textWidth, 1 << 20), int(alignment()) | Qt::TextWordWrap,
                                                  ScreenshotLanguage::trSettings(key));
        height = qMax(height, bounds.height() + margins.top() + margins.bottom() + frame);
    }
    return height;
}

} // namespace SettingsUi
