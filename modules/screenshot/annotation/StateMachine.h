#pragma once

// The codes the capture scene, its items and the tool bars exchange.
namespace StateMachine {

// One type serves both halves of the tool state: the scene mode (100 or 101) and the draw type.
enum SceneStatus {
    Idle = 100,
    AllowDraw = 101,
    SelectArea = 102,
    RectTool = 103,
    EllipseTool = 104,
    ArrowTool = 105,
    PenTool = 106,
    TextTool = 107,
    SerialTool = 108,
    EraserTool = 109,
    MosaicTool = 110,
    ReservedTool = 111,
};

enum DragStatus {
    DragInhibited = 300,
    DragAllowed = 301,
};

} // namespace StateMachine

enum class MouseEventType { Press = 1, Move = 2, Release = 3 };

// What an annotation item is, under QGraphicsItem data key kItemKindKey.
enum class AnnotationKind { SelectArea = 0, Handle = 1, Rect = 2, Ellipse = 3, Arrow = 4, Pen = 5, Text = 6, Serial = 7, Mosaic = 8, Eraser = 9 };

inline constexpr int kItemKindKey = 0;
inline constexpr int kItemUuidKey = 1;
inline constexpr int kItemHoverKey = 2;
// The item's place in the undo history among the moves (AnnotationMoveHistory).
inline constexpr int kItemHistoryKey = 3;
