#pragma once

#include <QWidget>

namespace lmScreenSetup {

// The large round tick of a finished uninstall.
class SuccessBadgeWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SuccessBadgeWidget(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace lmScreenSetup
