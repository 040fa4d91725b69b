#pragma once

#include <QFrame>

namespace lmScreenSetup {

// The small round tick beside the wizard's "Installation complete".
class FinishIconWidget : public QFrame
{
    Q_OBJECT

public:
    explicit FinishIconWidget(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace lmScreenSetup
