#pragma once

#include <QObject>
#include <QList>
#include <QRect>
#include <QWidget>

#include <velkit/VelkitSizeBadge.h>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QPushButton;

// Two small floating windows beside an editable recording selection: a size badge with the
// selection's position and size and a button naming the aspect preset, and the aspect-ratio tool
// bar that button opens (free, 16:9, 4:3, 1:1). The overlay owns it and hides it while recording.
class RecorderSelectionHud : public QObject
{
    Q_OBJECT
public:
    enum AspectPreset { Free = 0, Ratio16x9 = 1, Ratio4x3 = 2, Ratio1x1 = 3 };

    class SizeBadgeWidget : public VelkitSizeBadge
    {
    public:
        explicit SizeBadgeWidget(QWidget* parent = nullptr);
        ~SizeBadgeWidget() override;
        void setAspectPreset(int preset);
        QLabel* m_label = nullptr;
        QPushButton* m_aspectButton = nullptr;
    };

    class AspectToolBarWidget : public QWidget
    {
    public:
        explicit AspectToolBarWidget(QWidget* parent = nullptr);
        ~AspectToolBarWidget() override;
        void setCurrentPreset(int preset);
        void updateMargins();
        QHBoxLayout* m_layout = nullptr;
        QAbstractButton* m_presetButtons[4] = {};
        int m_presetButtonCount = 0;
        // 1: arrow on top, 2: arrow at the bottom.
        int m_arrowPlacement = 1;
        double m_arrowX = 40.0;
        QButtonGroup* m_group = nullptr;

    protected:
        void paintEvent(QPaintEvent* event) override;
    };

    explicit RecorderSelectionHud(QObject* parent = nullptr);
    ~RecorderSelectionHud() override;

    static QString presetLabel(int preset);

    void setAspectPresetSelectedHandler(std::function<void(int)> handler);
    void setVisible(bool visible);
    void updateForSelection(const QRect& selection, const QRect& desktop);
    double widthPerHeight() const;
    void setAspectPreset(AspectPreset preset);
    int aspectPreset() const { return m_aspectPreset; }
    void toggleAspectToolbar(bool open);
    // The badge and the aspect tool bar where they are shown, global; the handler runs after
    // they moved, appeared or went away.
    QList<QRect> visibleWindowRectsGlobal() const;
    void setWindowsChangedHandler(std::function<void()> handler) { m_windowsChangedHandler = std::move(handler); }

    SizeBadgeWidget* sizeBadge() const { return m_sizeBadge; }
    AspectToolBarWidget* aspectToolBar() const { return m_aspectToolBar; }

private:
    void ensureWidgets();
    void updateAspectToolbarPlacement();
    void choosePreset(int preset);

    SizeBadgeWidget* m_sizeBadge = nullptr;
    AspectToolBarWidget* m_aspectToolBar = nullptr;
    std::function<void(int)> m_aspectPresetSelectedHandler;
    std::function<void()> m_windowsChangedHandler;
    int m_aspectPreset = Free;
    bool m_aspectToolbarOpen = false;
    bool m_hudVisible = false;
    QRect m_selectionGlobal;
    QRect m_desktopGlobal;
};
