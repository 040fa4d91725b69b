#include "SaveFileDialog.h"

#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStorageInfo>
#include <QTextDocument>
#include <QTreeView>

#include <climits>
#include <unistd.h>

namespace {

// pathconf of the nearest existing folder: the folder a name is typed for may not exist yet.
long folderLimit(const QString& folder, int name, long fallback)
{
    QDir dir(folder);
    while (!dir.exists() && !dir.isRoot() && dir.cdUp()) {
    }
    const long limit = ::pathconf(QFile::encodeName(dir.absolutePath()).constData(), name);
    return limit > 0 ? limit : fallback;
}

// FAT and exFAT drives (memory sticks, cards) refuse these in a name; Linux file systems take
// everything but the slash.
bool refusesWindowsCharacters(const QString& folder)
{
    QString existing = folder;
    while (!QFileInfo(existing).isDir() && QFileInfo(existing).absolutePath() != existing)
        existing = QFileInfo(existing).absolutePath();
    const QByteArray type = QStorageInfo(existing).fileSystemType();
    return type == "vfat" || type == "msdos" || type == "exfat";
}

QChar refusedCharacter(const QString& name)
{
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || QStringLiteral("\"*:<>?\\|").contains(c))
            return c;
    }
    return QChar();
}

// Qt's names of the detail view's columns: 0 name, 1 size, 2 type, 3 date.
constexpr int kFirstDetailColumn = 1;
constexpr int kLastDetailColumn = 3;

} // namespace

SaveFileDialog::SaveFileDialog(QWidget* parent, const QString& caption, const QString& directory,
                               const QString& filter)
    : QFileDialog(parent, caption, directory, filter)
{
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setOption(QFileDialog::DontUseNativeDialog);
    // Qt's own question blocks in a nested loop and knows only the typed name; accept() asks.
    setOption(QFileDialog::DontConfirmOverwrite);

    m_nameEdit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    m_problemLabel = new QLabel(this);
    m_problemLabel->setObjectName(QStringLiteral("saveFileNameProblem"));
    m_problemLabel->setTextFormat(Qt::PlainText);
    m_problemLabel->setWordWrap(true);
    m_problemLabel->setStyleSheet(QStringLiteral("color: #dc2626;"));
    m_problemLabel->hide();
    // Under the name and type rows, from the name field's column to the dialog's right edge.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        int column = 0;
        if (m_nameEdit) {
            int row = 0, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(grid->indexOf(m_nameEdit), &row, &column, &rowSpan, &columnSpan);
        }
        grid->addWidget(m_problemLabel, grid->rowCount(), column, 1, grid->columnCount() - column);
    }
    if (m_nameEdit)
        connect(m_nameEdit, &QLineEdit::textChanged, this, &SaveFileDialog::refreshNameProblem);
    connect(this, &QFileDialog::directoryEntered, this, &SaveFileDialog::refreshNameProblem);

    if (auto* model = findChild<QFileSystemModel*>())
        connect(model, &QFileSystemModel::directoryLoaded, this, &SaveFileDialog::fitColumns);
    refreshNameProblem();
}

SaveFileDialog::~SaveFileDialog() = default;

QString SaveFileDialog::nameProblem(const QString& folder, const QString& name)
{
    if (name.isEmpty())
        return QString();
    const long maxName = folderLimit(folder, _PC_NAME_MAX, NAME_MAX);
    const qsizetype nameBytes = QFile::encodeName(name).size();
    if (nameBytes > maxName) {
        return ScreenshotLanguage::trSettings("save.nameTooLong").arg(nameBytes).arg(maxName);
    }
    const long maxPath = folderLimit(folder, _PC_PATH_MAX, PATH_MAX);
    const qsizetype pathBytes = QFile::encodeName(QDir(folder).absoluteFilePath(name)).size();
    if (pathBytes >= maxPath)
        return ScreenshotLanguage::trSettings("save.pathTooLong").arg(pathBytes).arg(maxPath - 1);
    const QChar refused = refusedCharacter(name);
    if (!refused.isNull() && refusesWindowsCharacters(folder))
        return ScreenshotLanguage::trSettings("save.nameRefusedCharacter").arg(refused);
    return QString();
}

QString SaveFileDialog::typedPath() const
{
    const QString typed = m_nameEdit ? m_nameEdit->text() : QString();
    if (typed.isEmpty())
        return QString();
    return QDir::isAbsolutePath(typed) ? typed : directory().absoluteFilePath(typed);
}

void SaveFileDialog::refreshNameProblem()
{
    const QString path = typedPath();
    const QFileInfo target(path);
    // A name that ends in a slash names a folder to open, not a file.
    const QString problem = path.isEmpty() || path.endsWith(QLatin1Char('/'))
                                ? QString()
                                : nameProblem(target.absolutePath(), target.fileName());
    m_problemLabel->setText(problem);
    m_problemLabel->setVisible(!problem.isEmpty());
}

void SaveFileDialog::accept()
{
    refreshNameProblem();
    if (m_problemLabel->isVisible())
        return;
    if (m_askingToReplace) {
        if (auto* question = findChild<QMessageBox*>(QStringLiteral("screenshotNonModalMessageBox"))) {
            question->raise();
            question->activateWindow();
        }
        return;
    }
    const QString typed = selectedFiles().value(0);
    // A folder's name opens it; Qt does that.
    if (typed.isEmpty() || QFileInfo(typed).isDir()) {
        QFileDialog::accept();
        return;
    }
    const QString target = m_targetRule ? m_targetRule(typed, selectedNameFilter()) : typed;
    const QFileInfo existing(target);
    if (existing.exists() || existing.isSymLink()) {
        askToReplace(target);
        return;
    }
    m_chosenTarget = target;
    QFileDialog::accept();
}

void SaveFileDialog::askToReplace(const QString& target)
{
    m_askingToReplace = true;
    const QPointer<SaveFileDialog> self(this);
    // A file name that looks like markup is still shown as the name it is.
    const QString question = Qt::convertFromPlainText(
        ScreenshotLanguage::trSettings("save.replaceText").arg(QDir::toNativeSeparators(target)), Qt::WhiteSpaceNormal);
    ScreenshotNonModal::askYesNo(this, ScreenshotLanguage::trSettings("save.replaceTitle"), question,
                                 [self, target](bool yes) {
                                     if (!self)
                                         return;
                                     self->m_askingToReplace = false;
                                     if (yes) {
                                         self->m_chosenTarget = target;
                                         self->QFileDialog::accept();
                                     } else if (self->m_nameEdit) {
                                         // Back to the name, as typed, to change it.
                                         self->activateWindow();
                                         self->m_nameEdit->setFocus();
                                     }
                                 });
}

bool SaveFileDialog::event(QEvent* event)
{
    // Esc is the dialog's own: taking the shortcut override keeps it from an application-wide
    // Esc of a window behind (the capture overlay's), and the press then cancels the dialog.
    if (event->type() == QEvent::ShortcutOverride && ScreenshotNonModal::isBareEscape(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QFileDialog::event(event);
}

void SaveFileDialog::fitColumns()
{
    auto* view = findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return;
    for (int column = kFirstDetailColumn; column <= kLastDetailColumn; ++column)
        view->resizeColumnToContents(column);
    // The name takes what is left, so that the date is not pushed out of sight: a long name
    // is shortened in its middle, as the view does anyway.
    view->header()->setStretchLastSection(false);
    view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
}
