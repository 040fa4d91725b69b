#include "ScreenshotNonModal.h"

#include "SaveFileDialog.h"
#include "ScreenshotLanguage.h"

#include <platform/DescriptorReserve.h>
#include <platform/KeyboardInput.h>

#include <QAbstractButton>
#include <QDebug>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include <memory>

namespace {

const char kIgnoreEscapeProperty[] = "_lmIgnoreEscapeClose";
const char kShortcutCaptureProperty[] = "shortcutCapture";

// Swallows a bare Esc (shortcut override and key press alike), so neither a Cancel shortcut nor
// the window's own reject-on-Esc fires. Lives as a child of the widget it guards.
//
// A shortcut editor ("shortcutCapture") still gets Esc: key events start at the focus widget
// and reach the window only when the editor leaves them, and an accepted override is what
// makes Qt deliver the press to the editor instead of firing a window shortcut. Letting the
// event through at the window would do the opposite: fire an Esc shortcut, or close the window.
class EscapeCloseBlocker : public QObject
{
public:
    explicit EscapeCloseBlocker(QObject* parent)
        : QObject(parent)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!event)
            return false;
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return false;
        if (!ScreenshotNonModal::isBareEscape(static_cast<QKeyEvent*>(event)))
            return false;
        // The guarded widget may itself be a shortcut editor.
        if (watched && watched->property(kShortcutCaptureProperty).toBool())
            return false;
        event->accept();
        return true;
    }
};

// Takes Esc's shortcut override at a message box, so no window-wide Esc behind it fires; the
// press itself then reaches the box, which answers with its escape button.
class EscapeKeptInside : public QObject
{
public:
    explicit EscapeKeptInside(QObject* parent)
        : QObject(parent)
    {
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (!event || event->type() != QEvent::ShortcutOverride
            || !ScreenshotNonModal::isBareEscape(static_cast<QKeyEvent*>(event)))
            return false;
        event->accept();
        return true;
    }
};

// Qt may emit finished more than once in odd close paths; the callback runs at most once.
template <typename Callback>
class OnceCallback
{
public:
    explicit OnceCallback(const Callback& callback)
        : m_callback(callback)
    {
    }

    template <typename... Args>
    void operator()(Args&&... args)
    {
        Callback callback = std::move(m_callback);
        m_callback = nullptr;
        if (callback)
            callback(std::forward<Args>(args)...);
    }

private:
    Callback m_callback;
};

void prepareDialog(QDialog* dialog, const char* objectName)
{
    dialog->setObjectName(QString::fromLatin1(objectName));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowStaysOnTopHint);
}

void makeNonModal(QDialog* dialog)
{
    dialog->setWindowModality(Qt::NonModal);
    dialog->setModal(false);
    ScreenshotNonModal::ignoreEscapeToClose(dialog);
}

void present(QDialog* dialog)
{
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    // Opened on a hotkey, the dialog would otherwise leave Esc and Enter with the window behind.
    KeyboardInput::takeFocus(dialog->windowHandle());
}

} // namespace

namespace ScreenshotNonModal {

void ignoreEscapeToClose(QWidget* widget)
{
    if (!widget) {
        qWarning() << "[Screenshot] ignoreEscapeToClose aborted: widget is null";
        return;
    }
    if (widget->property(kIgnoreEscapeProperty).toBool())
        return;
    widget->setProperty(kIgnoreEscapeProperty, true);
    widget->installEventFilter(new EscapeCloseBlocker(widget));
}

void configureDialog(QDialog* dialog)
{
    if (!dialog) {
        qWarning() << "[Screenshot] configureDialog aborted: dialog is null";
        return;
    }
    dialog->setWindowModality(Qt::NonModal);
    dialog->setModal(false);
    ignoreEscapeToClose(dialog);
}

QString lightMessageBoxStyleSheet()
{
    return QStringLiteral(
        "QMessageBox { background-color: #ffffff; color: #1f2937; }"
        "QMessageBox QLabel { color: #1f2937; background: transparent; }"
        "QMessageBox QPushButton { min-width: 72px; min-height: 28px; padding: 4px 12px; "
        "background-color: #f3f4f6; color: #1f2937; border: 1px solid #d1d5db; border-radius: 6px; }"
        "QMessageBox QPushButton:hover { background-color: #e5e7eb; }"
        "QMessageBox QPushButton:pressed { background-color: #d1d5db; }"
        "QMessageBox QPushButton:default { background-color: #3b82f6; color: #ffffff; border-color: #2563eb; }"
        "QMessageBox QPushButton:default:hover { background-color: #2563eb; }");
}

bool isBareEscape(const QKeyEvent* event)
{
    if (!event || event->key() != Qt::Key_Escape)
        return false;
    return (event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier)) == Qt::NoModifier;
}

QMessageBox::StandardButton safeButton(QMessageBox::StandardButtons buttons)
{
    for (const QMessageBox::StandardButton safe : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Close,
                                                   QMessageBox::Abort}) {
        if (buttons.testFlag(safe))
            return safe;
    }
    // A lone button only closes the box.
    const int bits = int(buttons);
    if (bits != 0 && (bits & (bits - 1)) == 0)
        return static_cast<QMessageBox::StandardButton>(bits);
    return QMessageBox::NoButton;
}

void configureMessageBox(QMessageBox* box)
{
    if (!box) {
        qWarning() << "[Screenshot] configureMessageBox aborted: box is null";
        return;
    }
    // QMessageBox's own setWindowModality re-parents the box and drops its window flags.
    static_cast<QWidget*>(box)->setWindowModality(Qt::NonModal);
    box->setModal(false);
    QMessageBox::StandardButtons buttons;
    for (QAbstractButton* button : box->buttons())
        buttons |= box->standardButton(button);
    if (const QMessageBox::StandardButton safe = safeButton(buttons); safe != QMessageBox::NoButton)
        box->setEscapeButton(safe);
    // The filter has no meta-object of its own, so findChild would take any child for it.
    static const char* const kEscapeKept = "lmEscapeKeptInside";
    if (!box->property(kEscapeKept).toBool()) {
        box->setProperty(kEscapeKept, true);
        box->installEventFilter(new EscapeKeptInside(box));
    }
}

void ask(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
         QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
         const QHash<QMessageBox::StandardButton, QString>& buttonCaptions, const ButtonCallback& callback)
{
    auto* box = new QMessageBox(parent);
    prepareDialog(box, "screenshotNonModalMessageBox");
    box->setIcon(icon);
    box->setWindowTitle(title);
    box->setText(text);
    box->setStandardButtons(buttons);
    box->setDefaultButton(defaultButton);
    configureMessageBox(box);
    // The sheet goes first: a caption change must not be undone by a re-polish.
    box->setStyleSheet(lightMessageBoxStyleSheet());
    for (auto it = buttonCaptions.cbegin(); it != buttonCaptions.cend(); ++it) {
        if (QAbstractButton* button = box->button(it.key()))
            button->setText(it.value());
    }
    // The button box gives every button the width of the widest standard caption it had before;
    // a longer caption of ours ("Keep for later") would be cut at both ends.
    for (QAbstractButton* button : box->buttons())
        button->setMinimumWidth(button->sizeHint().width());
    if (callback) {
        QObject::connect(box, &QDialog::finished, box,
                         [report = OnceCallback<ButtonCallback>(callback)](int result) mutable {
                             report(static_cast<QMessageBox::StandardButton>(result));
                         });
    }
    present(box);
}

void askYesNo(QWidget* parent, const QString& title, const QString& text, const YesNoCallback& callback)
{
    const QHash<QMessageBox::StandardButton, QString> captions{
        {QMessageBox::Yes, ScreenshotLanguage::trSettings("ui.ok")},
        {QMessageBox::No, ScreenshotLanguage::trSettings("ui.cancel")},
    };
    ButtonCallback onButton;
    if (callback)
        onButton = [callback](QMessageBox::StandardButton button) { callback(button == QMessageBox::Yes); };
    ask(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, captions,
        onButton);
}

void showInformation(QWidget* parent, const QString& title, const QString& text)
{
    ask(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok, {}, {});
}

void showWarning(QWidget* parent, const QString& title, const QString& text)
{
    ask(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok, {}, {});
}

namespace {

void showFailure(QWidget* parent, const QString& title, const QString& text, bool outOfDescriptors)
{
    if (outOfDescriptors)
        DescriptorReserve::release();
    ask(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok, {},
        [outOfDescriptors](QMessageBox::StandardButton) {
            if (outOfDescriptors)
                DescriptorReserve::hold();
        });
}

} // namespace

void showStartFailure(const QString& title, const QString& text, bool outOfDescriptors)
{
    showFailure(nullptr, title, text, outOfDescriptors);
}

bool roomForFileWork(QWidget* parent)
{
    if (DescriptorReserve::enoughForFileDialog())
        return true;
    qWarning() << "[Screenshot] file dialog or save refused: too many open files";
    showFailure(parent, ScreenshotLanguage::trSettings("file.tooManyFilesTitle"),
                ScreenshotLanguage::trSettings("file.tooManyFiles"), true);
    return false;
}

void pickSaveFile(QWidget* parent, const QString& caption, const QString& directory, const QString& filter,
                  const QString& selectedFilter, const SaveFileCallback& callback)
{
    pickSaveFile(parent, caption, directory, filter, selectedFilter, SaveTargetRule(), callback);
}

void pickSaveFile(QWidget* parent, const QString& caption, const QString& directory, const QString& filter,
                  const QString& selectedFilter, const SaveTargetRule& rule, const SaveFileCallback& callback)
{
    if (!roomForFileWork(parent)) {
        if (callback)
            callback(QString(), QString());
        return;
    }
    auto* dialog = new SaveFileDialog(parent, caption, directory, filter);
    prepareDialog(dialog, "screenshotNonModalFileDialog");
    dialog->setTargetRule(rule);
    if (!selectedFilter.isEmpty())
        dialog->selectNameFilter(selectedFilter);
    // Not Esc-proof: a save dialog that ignores Esc leaves the user no key to back out with.
    // Esc cancels it, and the dialog keeps the key from the window behind.
    dialog->setWindowModality(Qt::NonModal);
    dialog->setModal(false);
    if (callback) {
        QObject::connect(dialog, &QDialog::finished, dialog,
                         [dialog, report = OnceCallback<SaveFileCallback>(callback)](int result) mutable {
                             if (result == QDialog::Accepted)
                                 report(dialog->chosenTarget(), dialog->selectedNameFilter());
                             else
                                 report(QString(), QString());
                         });
    }
    present(dialog);
}

void pickExistingDirectory(QWidget* parent, const QString& caption, const QString& directory,
                           const DirectoryCallback& callback)
{
    if (!roomForFileWork(parent)) {
        if (callback)
            callback(QString());
        return;
    }
    auto* dialog = new QFileDialog(parent, caption, directory, QString());
    prepareDialog(dialog, "screenshotNonModalDirectoryDialog");
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    makeNonModal(dialog);
    if (callback) {
        QObject::connect(dialog, &QDialog::finished, dialog,
                         [dialog, report = OnceCallback<DirectoryCallback>(callback)](int result) mutable {
                             report(result == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString());
                         });
    }
    present(dialog);
}

void pickPrint(QWidget* parent, const PrintCallback& callback)
{
    if (!roomForFileWork(parent))
        return;
    // The dialog only borrows the printer; the connection's copy keeps it alive until the
    // dialog is gone.
    auto printer = std::make_shared<QPrinter>(QPrinter::ScreenResolution);
    auto* dialog = new QPrintDialog(printer.get(), parent);
    prepareDialog(dialog, "screenshotNonModalPrintDialog");
    makeNonModal(dialog);
    QObject::connect(dialog, &QDialog::accepted, dialog,
                     [printer, report = OnceCallback<PrintCallback>(callback)]() mutable { report(*printer); });
    present(dialog);
}

} // namespace ScreenshotNonModal
