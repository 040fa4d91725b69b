#pragma once

#include <QPixmap>
#include <QString>

#include <functional>

class QWidget;

// Saving a captured image to a file the user picks, for the capture selection and the pin
// window alike: the non-modal dialog proposes the last folder and format; a name typed
// without a suffix gets the chosen filter's, and the dialog asks before that file is replaced;
// the file is written whole or not at all (temporary file, then rename); a failure is shown to
// the user. Quick saves never replace a file.
class CaptureImageSaver
{
public:
    CaptureImageSaver() = delete;

    using SavedCallback = std::function<void(const QString& path)>;
    using AliveCheck = std::function<bool()>;

    // Opens the dialog and returns at once. `saved` runs after the file is written and the
    // folder and format are remembered; nothing runs when `alive` says the caller is gone.
    static void pickAndSave(QWidget* parent, const QPixmap& pixmap, const AliveCheck& alive,
                            const SavedCallback& saved);
    // The step after the dialog: writes the file it confirmed (suffix added, replacement agreed)
    // and remembers its folder and format.
    static void saveChosenFile(QWidget* parent, const QPixmap& pixmap, const QString& target,
                               const SavedCallback& saved);

    static QString proposedFileName(const QString& suffix);
    static QString withFilterSuffix(const QString& path, const QString& selectedFilter);
    // Writes through a temporary file in the target folder and renames it into place; `error`
    // names the cause in the UI language.
    static bool writeImage(const QPixmap& pixmap, const QString& path, QString* error);
    // Writes `folder`/`fileName` or the first free name after it, never replacing a file; the
    // path written, or empty with the cause in `error`.
    static QString writeNewImage(const QPixmap& pixmap, const QString& folder, const QString& fileName, QString* error);
    // `folder`/`fileName`, or the first of name_1, name_2, … that nothing holds (a link included).
    static QString uniquePath(const QString& folder, const QString& fileName);
};
