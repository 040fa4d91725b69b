#pragma once

#include <QFileDialog>

class QLabel;
class QLineEdit;

// The save dialog of the screenshot module (Qt's own widget dialog): Esc cancels it without the
// key reaching any window behind, its size, type and date columns are as wide as what they
// show, and a name the folder cannot take says why under the name field instead of only
// greying out Save.
class SaveFileDialog : public QFileDialog
{
    Q_OBJECT
public:
    SaveFileDialog(QWidget* parent, const QString& caption, const QString& directory, const QString& filter);
    ~SaveFileDialog() override;

    // Why a file cannot be made under `name` in `folder`, in the UI language; empty when it can
    // (as far as the name alone tells).
    static QString nameProblem(const QString& folder, const QString& name);

public slots:
    void accept() override;

protected:
    bool event(QEvent* event) override;

private:
    QString typedPath() const;
    void refreshNameProblem();
    void fitColumns();

    QLineEdit* m_nameEdit = nullptr;
    QLabel* m_problemLabel = nullptr;
};
