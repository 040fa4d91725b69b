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

    void toggleCursorColorFormat();
    QString currentCursorColorText() const;
    void notifyCursorColorCopied();

private:
    void uncheckRatioTrigger();

    GraphicsScene* scene;
};
