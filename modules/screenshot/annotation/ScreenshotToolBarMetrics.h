#pragma once

#include <QMargins>

// Layout margins shared by the capture tool strips and option bubbles, defined once.
namespace ScreenshotToolBarMetrics {

inline const QMargins kMainToolBarMargins(6, 2, 6, 2);
inline const QMargins kArrowLayoutMargins(8, 10, 8, 3);
inline const QMargins kArrowBottomLayoutMargins(8, 3, 8, 10);
inline const QMargins kPlainLayoutMargins(7, 4, 7, 4);
inline const QMargins kArrowBodyLayoutMargins(8, 5, 8, 4);
inline const QMargins kSelectionHudSubToolBarTopArrowMargins(8, 9, 8, 2);
inline const QMargins kSelectionHudSubToolBarBottomArrowMargins(8, 2, 8, 9);
inline const QMargins kSelectionHudLayoutMargins(6, 2, 6, 2);

enum class BubbleArrowPlacement : int { NoArrow = 0, ArrowTop = 1, ArrowBottom = 2 };

} // namespace ScreenshotToolBarMetrics
