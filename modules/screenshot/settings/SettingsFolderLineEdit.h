#pragma once

#include <QLineEdit>

namespace SettingsUi {

// A folder field that, while it is not being edited, shows a path too long for it from its
// start, with the middle left out ("/home/me/…/Pictures/LMShot"), and the whole path in its
// tool tip. While it has the focus it is a plain line edit holding the whole path.
class SettingsFolderLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit SettingsFolderLineEdit(QWidget* parent = nullptr);
    ~SettingsFolderLineEdit() override;

    // The text as the field shows it now.
    QString shownText() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRoom() const;
};

} // namespace SettingsUi
