#pragma once

#include "SettingsArrowComboBox.h"

#include <functional>

namespace SettingsUi {

// The sign-in e-mail field with its history. The list opens only from the 30-pixel arrow strip
// at the right end (never from F4, Alt+Down or the style's own arrow), and the hook refreshes
// the items just before it opens.
class LoginEmailComboBox : public SettingsArrowComboBox
{
public:
    using SettingsArrowComboBox::SettingsArrowComboBox;
    ~LoginEmailComboBox() override;

    static constexpr int kArrowStripWidth = 30;

    std::function<void()> beforePopupHandler;
    std::function<bool(bool forward)> tabFocusHandler;

    void openPopupFromArrow();
    bool isInArrowStrip(const QPoint& localPos) const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool focusNextPrevChild(bool next) override;
    void showPopup() override;
};

} // namespace SettingsUi
