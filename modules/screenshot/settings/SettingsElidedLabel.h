#pragma once

#include <QLabel>

namespace SettingsUi {

// A one-line label for a value the user chose (a name, an ID, an e-mail address): when it is
// wider than its room, it ends in "…" and shows whole in its tool tip. Its text is the whole
// value, so that language bindings set it like any label's.
class SettingsElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit SettingsElidedLabel(QWidget* parent = nullptr);
    ~SettingsElidedLabel() override;

    // The text as the label shows it now.
    QString shownText() const;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace SettingsUi
