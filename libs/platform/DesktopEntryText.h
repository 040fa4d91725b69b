#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// The text rules of freedesktop.org desktop entries (.desktop files), shared by the autostart
// entry and the installer's shortcuts.
class DesktopEntryText
{
public:
    DesktopEntryText() = delete;

    // One Exec argument, always double-quoted: inside the quotes '"', '`', '$' and '\' take a
    // backslash, so blanks, quotes, ';', '|', '$(...)' and the like in a path stay part of the
    // one argument and can never start anything else. '%' doubles, or a reader would expand
    // it as a field code.
    static QString quoteExecArgument(const QString& argument);
    // The string-value escapes (a second level on top of Exec quoting): backslash, line
    // breaks, and a leading blank.
    static QString escapeStringValue(const QString& value);
    static QString unescapeStringValue(const QString& value);

    // The keys of the "[Desktop Entry]" group with their string escapes undone; localised keys
    // are left out, and the first of two equal keys counts.
    static QHash<QString, QString> parseEntry(const QByteArray& content);
    // The first argument of an Exec value, quoting undone and "%%" back to '%'.
    static QString execProgram(const QString& exec);

    // What every entry that starts the program names: its icon in the user's icon theme (the
    // installer puts it there) and the menu categories it sorts under.
    static QString programIconName();
    static QString programCategories();
};
