#pragma once

#include <QPushButton>

namespace SettingsUi {

// The minimize and close buttons of a frameless settings window, painted as thin glyphs.
class SettingsTitleBarButton : public QPushButton
{
    Q_OBJECT
public:
    enum class Kind { Minimize = 0, Close = 1 };

    SettingsTitleBarButton(Kind kind, QWidget* parent = nullptr);
    ~SettingsTitleBarButton() override;

    Kind kind() const { return m_kind; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
};

} // namespace SettingsUi
