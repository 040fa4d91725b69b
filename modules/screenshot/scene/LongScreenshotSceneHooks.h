#pragma once

#include <functional>

class GraphicsScene;
class SelectAreaRectItem;

// Callbacks from a selection in long-screenshot mode into its scene; any of them may be empty.
struct LongScreenshotSceneHooks {
    std::function<void(bool active, SelectAreaRectItem* item)> longScreenshotActiveChanged;
    std::function<void(bool active)> longScreenshotModeChanged;
    std::function<void(bool active)> longAutoScrollChanged;
};

// Connects a new selection to its scene: switching the mode makes the overlay see-through and
// click-through. Bound with a weak pointer, so a scene that is gone is never called.
void bindSelectAreaLongScreenshotHooks(GraphicsScene* scene, SelectAreaRectItem* item);
