#pragma once

#include <QWidget>

namespace lmScreenSetup {

// The wizard's blue gradient banner: icon, product name, tagline and a version pill.
class BrandBanner : public QWidget
{
    Q_OBJECT

public:
    explicit BrandBanner(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace lmScreenSetup
