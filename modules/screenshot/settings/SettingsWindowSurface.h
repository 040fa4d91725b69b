#pragma once

#include <QFrame>

namespace SettingsUi {

// The white body of a frameless settings window, rounded where the window can be translucent
// (square and opaque without a compositor), with a grey border drawn over everything inside it
// and transparent to the mouse.
class SettingsWindowSurface : public QFrame
{
    Q_OBJECT
public:
    class BorderOverlay : public QWidget
    {
    public:
        explicit BorderOverlay(QWidget* parent);
        ~BorderOverlay() override;

    protected:
        void paintEvent(QPaintEvent* event) override;
    };

    explicit SettingsWindowSurface(QWidget* parent = nullptr);
    ~SettingsWindowSurface() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void placeOverlay();

    BorderOverlay* m_overlay = nullptr;
};

} // namespace SettingsUi
