#pragma once

#include <QWidget>

namespace lmScreenSetup {

// The uninstall dialog's product icon; an accent square when the icon is missing.
class BrandMarkWidget : public QWidget
{
    Q_OBJECT

public:
    explicit BrandMarkWidget(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace lmScreenSetup
