#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// How the recognition windows write an export: through the program's one file writer (whole
// file or old file kept, permissions and links as the user had them), with the cause of a
// failure in the UI language.
class ExportFileWriter
{
public:
    ExportFileWriter() = delete;

    // On failure `error` gets the cause in the UI language (missing folder, permission, disk full).
    static bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr);

    // `path` ending in ".suffix" (compared without case), added when missing.
    static QString withSuffix(const QString& path, const QString& suffix);

    // The bytes for the final path, called once the target is settled; none when there is
    // nothing to write any more (the file is then left alone and a failure shown).
    using BytesFor = std::function<std::optional<QByteArray>(const QString& target)>;
    // Runs after the write with the final path; `error` is empty when it succeeded.
    using Finished = std::function<void(const QString& target, const QString& error)>;

    // The steps after a save dialog answered `chosenPath`: the suffix is added, a file that the
    // dialog did not ask about is replaced only when the user says so, the bytes are written, and
    // a failure is shown in a message box naming the file and the cause. Nothing runs once
    // `window` is gone.
    static void saveChosen(QWidget* window, const QString& chosenPath, const QString& suffix, const BytesFor& bytes,
                           const Finished& finished);
};
