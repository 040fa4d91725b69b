/*
 * Turns a save dialog's answer into a written file and reports how it ended. saveChosen() settles
 * the final path, asks before replacing a file only where the added suffix changed the name, then
 * fetches the bytes, passes them to write() and calls the finish callback. An empty path or a
 * refusal ends it without any callback.
 */
#include "ExportFileWriter.h"

#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTextDocument>
#include <QWidget>

namespace {

// A message box reads text that looks like markup as markup; a file name may well look so.
QString plainMessage(const QString& text)
{
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace

bool ExportFileWriter::write(const QString& path, const QByteArray& bytes, QString* error)
{
    const UserFileWriter::Result result = UserFileWriter::write(path, bytes);
    if (!result.ok() && error)
        *error = ScreenshotLanguage::writeFailureCause(result);
    return result.ok();
}

QString ExportFileWriter::withSuffix(const QString& path, const QString& suffix)
{
    // With the suffix "png", "a.PNG" stays as it is and "a.txt" becomes "a.txt.png"; an empty
    // suffix adds nothing.
    if (suffix.isEmpty() || path.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive))
        return path;
    return path + QLatin1Char('.') + suffix;
}

void ExportFileWriter::saveChosen(QWidget* window, const QString& chosenPath, const QString& suffix,
                                  const BytesFor& bytes, const Finished& finished)
{
    if (chosenPath.isEmpty())
        return;
    const QPointer<QWidget> guard(window);
    // A null guard alone cannot tell a window that was destroyed from a caller that passed none,
    // and only the first must stop the write.
    const bool hadWindow = window != nullptr;
    const QString target = withSuffix(chosenPath, suffix);
    // Everything is captured by value because the answer to the question below can come after this
    // function has returned.
    auto writeNow = [guard, hadWindow, target, bytes, finished]() {
        if (hadWindow && !guard)
            return;
        QString error;
        const std::optional<QByteArray> content = bytes ? bytes(target) : std::nullopt;
        if (!content)
            error = ScreenshotLanguage::trSettings("export.writeFailed");
        // Without content the first test short-circuits, so write() is not reached and the general
        // cause set above stays in error.
        if (!content || !write(target, *content, &error)) {
            qWarning() << "[Screenshot] export failed" << target << error;
            ScreenshotNonModal::showWarning(guard, ScreenshotLanguage::trSettings("ocr.saveFailed"),
                                            plainMessage(ScreenshotLanguage::trSettings("export.failedText")
                                                             .arg(QDir::toNativeSeparators(target), error)));
        }
        // Runs after a failure too, so a caller has to look at error.
        if (finished)
            finished(target, error);
    };
    // The dialog asked about the name it was given; with the suffix added it is another file.
    if (target != chosenPath && QFileInfo(target).exists()) {
        ScreenshotNonModal::askYesNo(window, ScreenshotLanguage::trSettings("save.replaceTitle"),
                                     plainMessage(ScreenshotLanguage::trSettings("save.replaceText")
                                                      .arg(QDir::toNativeSeparators(target))),
                                     [writeNow](bool yes) {
                                         if (yes)
                                             writeNow();
                                     });
        return;
    }
    writeNow();
}
