#pragma once

#include <QColor>
#include <QIcon>
#include <QRect>
#include <QString>

class QPainter;

// The monochrome icons of the settings navigation. Each key's image comes from the screenshot
// module's resources (Q_INIT_RESOURCE(screenshot_resources) must have run), scaled once per pixel
// size and tinted when painted; a missing image falls back to a vector glyph of the same subject.
namespace SettingsUi {

// The list item's icon; null only for a size below 1.
QIcon makeSettingsNavIcon(const QString& key, int size);

// Draws the key's icon into rect in colour, loaded for a screen of the given device pixel ratio.
void paintSettingsNavIcon(QPainter* painter, const QRect& rect, const QString& key, const QColor& colour,
                          double ratio);

} // namespace SettingsUi
