#pragma once

#include <QCheckBox>

namespace lmScreenSetup {

// The uninstall dialog's check box: painted like the wizard's, with a larger, darker label.
class UninstallStyledCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    UninstallStyledCheckBox(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace lmScreenSetup
