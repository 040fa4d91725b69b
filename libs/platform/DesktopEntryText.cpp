/*
 * Writes and reads the values of desktop entries, where an Exec value carries two layers of
 * escaping. On writing, quoteExecArgument() comes first and escapeStringValue() second; reading
 * undoes them in reverse, parseEntry() removing the string escapes and execProgram() the quoting.
 * The argument a\b thus becomes "a\\b" after the first step and "a\\\\b" after the second.
 */
#include "platform/DesktopEntryText.h"

#include <QStringList>

QString DesktopEntryText::quoteExecArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return quoted;
}

QString DesktopEntryText::escapeStringValue(const QString& value)
{
    QString escaped;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\': escaped += QStringLiteral("\\\\"); break;
        case '\n': escaped += QStringLiteral("\\n"); break;
        case '\t': escaped += QStringLiteral("\\t"); break;
        case '\r': escaped += QStringLiteral("\\r"); break;
        default: escaped += c;
        }
    }
    // parseEntry() trims the text after '=', so a leading blank survives only as \s; blanks
    // between words need no escape.
    if (escaped.startsWith(QLatin1Char(' ')))
        escaped.replace(0, 1, QStringLiteral("\\s"));
    return escaped;
}

QString DesktopEntryText::unescapeStringValue(const QString& value)
{
    QString plain;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            plain += c;
            continue;
        }
        // Taking both characters at once keeps an escaped backslash from pairing with what
        // follows: \\n gives a backslash and an n, not a line break.
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': plain += QLatin1Char(' '); break;
        case 'n': plain += QLatin1Char('\n'); break;
        case 't': plain += QLatin1Char('\t'); break;
        case 'r': plain += QLatin1Char('\r'); break;
        case '\\': plain += QLatin1Char('\\'); break;
        // An unknown escape is kept whole, backslash included.
        default: plain += c; plain += next;
        }
    }
    return plain;
}

QHash<QString, QString> DesktopEntryText::parseEntry(const QByteArray& content)
{
    QHash<QString, QString> entry;
    bool inGroup = false;
    const QStringList lines = QString::fromUtf8(content).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Each header sets this anew, so keys before the first one or in a later group such as
            // [Desktop Action x] are skipped.
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Drops lines without '=' (index -1) and those with an empty key (index 0).
        if (!inGroup || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        if (!key.contains(QLatin1Char('[')) && !entry.contains(key))
            entry.insert(key, unescapeStringValue(line.mid(equals + 1).trimmed()));
    }
    return entry;
}

QString DesktopEntryText::execProgram(const QString& exec)
{
    QString program;
    qsizetype i = 0;
    while (i < exec.size() && exec.at(i) == QLatin1Char(' '))
        ++i;
    // Quotes toggle this state rather than end the argument, so a"b c"d gives ab cd; a backslash
    // escapes only inside them.
    bool quoted = false;
    for (; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted && c == QLatin1Char('\\') && i + 1 < exec.size()) {
            program += exec.at(++i);
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char(' ')) {
            break;
        } else {
            program += c;
        }
    }
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

QString DesktopEntryText::programIconName()
{
    return QStringLiteral("lmscreen");
}

QString DesktopEntryText::programCategories()
{
    return QStringLiteral("Graphics;Utility;");
}
