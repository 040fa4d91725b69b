#pragma once

#include "SettingsArrowComboBox.h"

namespace SettingsUi {

// The system page's language choice, with the painted arrow and an opaque popup.
class SettingsLanguageComboBox : public SettingsArrowComboBox
{
    Q_OBJECT
public:
    explicit SettingsLanguageComboBox(QWidget* parent = nullptr);
    ~SettingsLanguageComboBox() override;

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace SettingsUi
