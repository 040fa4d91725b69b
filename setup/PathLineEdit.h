#pragma once

#include <QLineEdit>

namespace lmScreenSetup {

// The install-folder field: on focus the caret goes to the end, so the folder's name is in view.
class PathLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit PathLineEdit(QWidget* parent = nullptr);

    // Clears the selection and puts the caret at the end of the text.
    void moveCaretToEnd();

protected:
    void focusInEvent(QFocusEvent* event) override;
};

} // namespace lmScreenSetup
