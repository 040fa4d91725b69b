#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// One picture of many icons, for people to look at: each icon at full size on white, at the
// size the tool bars show (18 px) on white, and on a dark surface, with its file name.
class IconContactSheet
{
public:
    static QImage render(const QString& title, const QStringList& paths);

    // Writes the sheet as <build dir>/contact-sheets/<name>.png; returns the file path, or an
    // empty string when it could not be written.
    static QString save(const QImage& sheet, const QString& name);
};
