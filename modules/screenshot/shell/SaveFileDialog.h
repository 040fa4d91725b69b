#pragma once

#include <QFileDialog>

#include <functional>

class QLabel;
class QLineEdit;

// The save dialog of the screenshot module (Qt's own widget dialog): Esc cancels it without the
// key reaching any window behind, its size, type and date columns are as wide as what they
// show, and a name the folder cannot take says why under the name field instead of only
// greying out Save. Replacing a file is asked about while the dialog stays open: No leaves the
// user in the dialog with the name as typed.
class SaveFileDialog : public QFileDialog
{
    Q_OBJECT
public:
    // The file a typed name stands for; by default the name itself.
    using TargetRule = std::function<QString(const QString& typedPath, const QString& selectedFilter)>;

    SaveFileDialog(QWidget* parent, const QString& caption, const QString& directory, const QString& filter);
    ~SaveFileDialog() override;

    void setTargetRule(const TargetRule& rule) { m_targetRule = rule; }
    // Once accepted: the file to write, its replacement confirmed when it exists.
    QString chosenTarget() const { return m_chosenTarget; }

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

    void askToReplace(const QString& target);

    QLineEdit* m_nameEdit = nullptr;
    QLabel* m_problemLabel = nullptr;
    TargetRule m_targetRule;
    QString m_chosenTarget;
    bool m_askingToReplace = false;
};
