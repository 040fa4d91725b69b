#include "CodeActionButton.h"

#include "ScreenshotLanguage.h"

#include <QFontMetrics>

namespace SettingsUi {

namespace {

// The count-down starts at a minute; two digits are its widest.
constexpr int kWidestCountdown = 60;

} // namespace

CodeActionButton::~CodeActionButton() = default;

QSize CodeActionButton::sizeHint() const
{
    QSize hint = QPushButton::sizeHint();
    // Measured as the button measures its own text.
    const QFontMetrics metrics(font());
    const auto width = [&metrics](const QString& text) { return metrics.size(Qt::TextShowMnemonic, text).width(); };
    const int shown = width(text());
    const int widest = qMax(width(ScreenshotLanguage::trSettings("ui.getCode")),
                            width(ScreenshotLanguage::trSettings("ui.retryIn").arg(kWidestCountdown)));
    hint.rwidth() += qMax(0, widest - shown);
    return hint;
}

QSize CodeActionButton::minimumSizeHint() const
{
    return sizeHint();
}

} // namespace SettingsUi
