#pragma once

#include <QPoint>
#include <QString>

class GraphicsScene;

// The floating widgets over the frozen desktop: the cursor magnifier, the size badge of the
// selection with its aspect-ratio trigger, and the preset bar the trigger opens. The widgets and proxies are fields of the scene; this is the code that makes,
// places, shows and hides them.
class CaptureChromeOverlay
{
public:
    explicit CaptureChromeOverlay(GraphicsScene* scene);

    void ensureCaptureChromeWidgets();
    void showCursorProxyWidget(const QPoint& globalPos);
    void showCaptureCursorWidget();
    void hideCaptureCursorWidget();
    void updateSelectionSizeBadge();
    void updateSelectionAspectRatioToolBar();
    void applySelectionAspectPreset(int preset);
    void dismissAspectRatioToolBar();
    // The preset a ratio locked from outside (the custom-capture region) is shown as: one of
    // the bar's presets when it is theirs, else kOwnRatioPreset, named by the ratio itself.
    static int presetForLockedRatio(double ratio);
    static constexpr int kOwnRatioPreset = 4;

    void toggleCursorColorFormat();
    QString currentCursorColorText() const;
    void notifyCursorColorCopied();

private:
    void uncheckRatioTrigger();

    GraphicsScene* scene;
};
