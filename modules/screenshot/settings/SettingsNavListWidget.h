#pragma once

#include <QListWidget>

namespace SettingsUi {

// The settings navigation: never scrolls, not even by wheel, and keeps the wheel from the
// widgets behind it. Each item's Qt::UserRole data is its navigation key.
class SettingsNavListWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit SettingsNavListWidget(QWidget* parent = nullptr);
    ~SettingsNavListWidget() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    // A fixed height that shows every entry and no more, also when some take two lines.
    void fitHeightToEntries();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace SettingsUi
