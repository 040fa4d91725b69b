/*
 * Picks a translated sentence by the outcome flags and fills in lengths and native-style paths.
 * Nothing is stored between calls, so a result depends on the arguments and the current UI
 * language.
 */
#include "RecorderEndNotice.h"

#include <velkit/UiLanguage.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>

QString RecorderEndNotice::lengthText(qint64 ms)
{
    // Part seconds are dropped: 61999 ms gives 01:01. A negative length gives 00:00.
    const qint64 s = std::max<qint64>(0, ms) / 1000;
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return s >= 3600 ? QStringLiteral("%1:%2:%3").arg(two(s / 3600), two(s / 60 % 60), two(s % 60))
                     : QStringLiteral("%1:%2").arg(two(s / 60), two(s % 60));
}

// The disk-full flag decides first. Without it neither complete nor writtenMs affects the text;
// with it, the length is told for a complete file and the folder for an incomplete one.
QString RecorderEndNotice::videoKept(bool diskFull, bool complete, const QString& path, qint64 writtenMs, bool noted)
{
    const QString shownPath = QDir::toNativeSeparators(path);
    const QString shownFolder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    // Room kept for the file's end let it close whole: the user learns how long it is.
    QString message = !diskFull ? UiLanguage::tr("ui.recordFinalizeFailed").arg(shownPath)
                      : complete ? UiLanguage::tr("ui.recordDiskFullSaved").arg(lengthText(writtenMs), shownPath)
                                 : UiLanguage::tr("ui.recordDiskFullIn").arg(shownFolder, shownPath);
    if (!noted)
        message += QLatin1Char(' ') + UiLanguage::tr("ui.recordKeptRunOnly");
    return message;
}

QString RecorderEndNotice::framesLost(const QString& folder, const QString& cause, bool saved, const QString& savedPath,
                                      const QString& keptMessage)
{
    const QString shownFolder = QDir::toNativeSeparators(folder);
    // savedPath is used in this case alone, and keptMessage in the other alone.
    if (saved)
        return UiLanguage::tr("ui.recordFramesNotSaved").arg(shownFolder, cause, QDir::toNativeSeparators(savedPath));
    return UiLanguage::tr("ui.recordFramesNotSavedKept").arg(shownFolder, cause) + QLatin1Char(' ') + keptMessage;
}
