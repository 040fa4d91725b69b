/*
 * Picks the runtime folder without checking that it exists.
 */
#include "OcrRuntimeRoot.h"

#include <QCoreApplication>
#include <QDir>

QString ocrRuntimeRoot()
{
    const QByteArray fromEnvironment = qgetenv("OPALYN_OCR_ROOT");
    // A variable set but empty counts as unset; a relative path stays relative.
    if (!fromEnvironment.isEmpty())
        return QDir::cleanPath(QString::fromUtf8(fromEnvironment));
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ocr"));
}
