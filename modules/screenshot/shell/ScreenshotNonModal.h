#pragma once

#include <QHash>
#include <QMessageBox>
#include <QString>

#include <functional>

class QDialog;
class QKeyEvent;
class QPrinter;
class QWidget;

// Every dialog of the screenshot module is built here: non-modal, owned by Qt (deleted on
// close), and answering through a callback from the event loop. Esc gives a message box its
// safe answer and cancels the save dialog; the other dialogs ignore it. Nothing here blocks the
// GUI thread, so capture overlays and pin windows stay live behind the dialog.
namespace ScreenshotNonModal {

using ButtonCallback = std::function<void(QMessageBox::StandardButton)>;
using YesNoCallback = std::function<void(bool)>;
using SaveFileCallback = std::function<void(const QString& path, const QString& selectedFilter)>;
// The file a name typed in the save dialog stands for (a suffix added or kept).
using SaveTargetRule = std::function<QString(const QString& typedPath, const QString& selectedFilter)>;
using DirectoryCallback = std::function<void(const QString& path)>;
using PrintCallback = std::function<void(QPrinter& printer)>;

// Esc never closes the widget; only editors carrying the property "shortcutCapture" see it.
void ignoreEscapeToClose(QWidget* widget);
// Non-modal and Esc-proof; lifetime and stacking stay with the caller.
void configureDialog(QDialog* dialog);
QString lightMessageBoxStyleSheet();
// Esc without Shift, Ctrl, Alt or Meta (the keypad's included).
bool isBareEscape(const QKeyEvent* event);
// Non-modal, and Esc answers with the box's safe button (Cancel, No, Close, or its only
// button), never reaching a window behind it.
void configureMessageBox(QMessageBox* box);
// The button Esc presses among `buttons`: the one that changes nothing, or the only one.
QMessageBox::StandardButton safeButton(QMessageBox::StandardButtons buttons);

void ask(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
         QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
         const QHash<QMessageBox::StandardButton, QString>& buttonCaptions, const ButtonCallback& callback);
void askYesNo(QWidget* parent, const QString& title, const QString& text, const YesNoCallback& callback);
void showInformation(QWidget* parent, const QString& title, const QString& text);
void showWarning(QWidget* parent, const QString& title, const QString& text);
// A warning that work could not start for want of file descriptors or threads. When descriptors
// ran out, the reserve held back for this moment makes room for the message and is taken again
// once the message is closed (see DescriptorReserve).
void showStartFailure(const QString& title, const QString& text, bool outOfDescriptors);
// Whether a file dialog and the file written after it have descriptors to spare. When they have
// not, the user is told so (over `parent`) and false comes back: a window opened short of
// descriptors hangs or ends the program (see DescriptorReserve). Every file dialog below checks
// this itself; work that writes a file without asking first calls it.
bool roomForFileWork(QWidget* parent);

// An empty path in the callback means cancelled (Cancel, Esc or the window's close button), or
// that the dialog could not open for want of descriptors, which the user has been told.
void pickSaveFile(QWidget* parent, const QString& caption, const QString& directory, const QString& filter,
                  const QString& selectedFilter, const SaveFileCallback& callback);
// The same, but the callback receives what `rule` makes of the typed name; replacing that file is
// asked about while the dialog stays open, so No returns to it with the name as typed.
void pickSaveFile(QWidget* parent, const QString& caption, const QString& directory, const QString& filter,
                  const QString& selectedFilter, const SaveTargetRule& rule, const SaveFileCallback& callback);
void pickExistingDirectory(QWidget* parent, const QString& caption, const QString& directory,
                           const DirectoryCallback& callback);
// Called only when the user accepts; a cancelled or refused print dialog reports nothing.
void pickPrint(QWidget* parent, const PrintCallback& callback);

} // namespace ScreenshotNonModal
