#pragma once

#include <QComboBox>

namespace SettingsUi {

// A combo box that paints its own down arrow; subclasses call paintDownArrow() at the end of
// their paintEvent.
class SettingsArrowComboBox : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    void paintDownArrow();
};

// Gives the combo's popup an opaque white background and the object name the style sheet uses.
void applySettingsComboPopupStyle(QComboBox* combo, const QString& popupObjectName);

} // namespace SettingsUi
