/*
 * Turns a .desktop file into a map of keys, and an Exec value into its list of arguments, for
 * tests that check what was written. `read()` passes each value through `unescapeString()`, so the
 * Exec value it returns can go straight to `execArguments()`; unescaping it twice would eat
 * backslashes that belong to the quoting. Trouble is reported through `problem`, which must point
 * to a string. It is not cleared on success, and a later message replaces an earlier one, so
 * callers start with an empty string and test it before they rely on the result, which may be
 * partial.
 */
#pragma once

#include <QFile>
#include <QMap>
#include <QStringList>

// Reads Desktop Entry files back the way a desktop does, strictly: string escapes first,
// then the Exec quoting rules. Any deviation is reported as a problem.
class DesktopEntryReader
{
public:
    // The keys of the "[Desktop Entry]" group with their string escapes resolved.
    static QMap<QString, QString> read(const QString& path, QString* problem)
    {
        QMap<QString, QString> keys;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            *problem = QStringLiteral("cannot open ") + path;
            return keys;
        }
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.isEmpty() || lines.first() != QLatin1String("[Desktop Entry]")) {
            *problem = QStringLiteral("no [Desktop Entry] group first");
            return keys;
        }
        for (const QString& line : lines.mid(1)) {
            const int equals = line.indexOf(QLatin1Char('='));
            // Position 0 is refused as well as -1, so a line with an empty key is as bad as one
            // without "=". A second group ends the reading too.
            if (equals <= 0 || line.startsWith(QLatin1Char('['))) {
                *problem = QStringLiteral("bad line: ") + line;
                return keys;
            }
            keys.insert(line.left(equals), unescapeString(line.mid(equals + 1), problem));
        }
        for (const char* required : {"Type", "Name", "Exec"}) {
            if (!keys.contains(QLatin1String(required)))
                *problem = QStringLiteral("missing key ") + QLatin1String(required);
        }
        return keys;
    }

    static QString unescapeString(const QString& value, QString* problem)
    {
        QString out;
        for (int i = 0; i < value.size(); ++i) {
            const QChar c = value.at(i);
            if (c != QLatin1Char('\\')) {
                out += c;
                continue;
            }
            // Steps onto the character after the backslash, so in `\\n` the first two characters
            // become one backslash and the "n" stays a plain letter.
            if (++i >= value.size()) {
                *problem = QStringLiteral("dangling backslash");
                break;
            }
            switch (value.at(i).toLatin1()) {
            case 's': out += QLatin1Char(' '); break;
            case 'n': out += QLatin1Char('\n'); break;
            case 't': out += QLatin1Char('\t'); break;
            case 'r': out += QLatin1Char('\r'); break;
            case '\\': out += QLatin1Char('\\'); break;
            default: *problem = QStringLiteral("unknown string escape in ") + value;
            }
        }
        return out;
    }

    // The program and its arguments from an Exec value (string escapes already resolved).
    static QStringList execArguments(const QString& exec, QString* problem)
    {
        static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
        QStringList arguments;
        QString current;
        bool inArgument = false;
        bool quoted = false;
        for (int i = 0; i < exec.size(); ++i) {
            const QChar c = exec.at(i);
            if (quoted) {
                if (c == QLatin1Char('"')) {
                    quoted = false;
                } else if (c == QLatin1Char('\\')) {
                    // A backslash at the very end has no next character; the null QChar stands for
                    // that and leads to the bad escape message.
                    const QChar next = i + 1 < exec.size() ? exec.at(i + 1) : QChar();
                    if (QStringLiteral("\"`$\\").contains(next) && !next.isNull()) {
                        current += next;
                        ++i;
                    } else {
                        *problem = QStringLiteral("bad escape inside quotes");
                    }
                } else if (c == QLatin1Char('%')) {
                    // A literal percent sign is doubled in Exec: "100%%" gives the argument
                    // "100%".
                    if (i + 1 < exec.size() && exec.at(i + 1) == QLatin1Char('%')) {
                        current += c;
                        ++i;
                    } else {
                        *problem = QStringLiteral("field code in a quoted argument");
                    }
                } else {
                    current += c;
                }
                continue;
            }
            if (c == QLatin1Char(' ')) {
                // `inArgument`, not the length of `current`, decides whether an argument ends
                // here. So `a  b` gives two arguments and no empty one between them, while `a ""
                // b` gives three, as the quote sets the flag.
                if (inArgument)
                    arguments << current;
                current.clear();
                inArgument = false;
            } else if (c == QLatin1Char('"')) {
                quoted = true;
                inArgument = true;
            } else if (reserved.contains(c) || c == QLatin1Char('%')) {
                *problem = QStringLiteral("unquoted reserved character ") + c;
            } else {
                current += c;
                inArgument = true;
            }
        }
        if (quoted)
            *problem = QStringLiteral("unterminated quote");
        if (inArgument)
            arguments << current;
        return arguments;
    }
};
