// Checks the translation data files themselves, and that every key the code looks up has a row.
// The build already refuses duplicate keys and empty cells; this test reads both files as a
// whole and reports every offender at once, with file and line.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// In the column order of the data files: readRows compares the header with this list, and the
// tests use the position here to find a language's cell.
const QStringList kLanguages = {"zh_CN", "zh_TW", "en", "ja", "ko", "fr", "de"};

struct TranslationRow {
    QString location; // "file:line"
    // The number of cells is not checked on reading. Splitting gives at least one cell, so first()
    // is valid even for a malformed row.
    QStringList cells; // key, then one cell per language
};

struct KeyUse {
    QString key;
    // The line of the literal, not of the call around it; for joined literals, the line of the
    // first.
    int line = 0;
};

bool operator==(const KeyUse& a, const KeyUse& b)
{
    return a.key == b.key && a.line == b.line;
}

// "tray.quit" fits; "tray", "Hello world." and a key of four parts do not. A file name such as
// "ocr.txt" fits too, which is why looksLikeFileName exists.
const QRegularExpression& keyShape()
{
    // A group, a point and a name; a few keys have a third part ("wizard.page1.title").
    static const QRegularExpression re(QStringLiteral("^[a-z][A-Za-z0-9]*(\\.[a-z][A-Za-z0-9]*){1,2}$"));
    return re;
}

QString groupOf(const QString& key)
{
    return key.section(QLatin1Char('.'), 0, 0);
}

// A set, so languages may reorder or repeat placeholders: "%1 of %2" and "%2: %1" compare equal.
QSet<QString> placeholdersOf(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("%([1-9])"));
    QSet<QString> found;
    for (auto it = re.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured(0));
    return found;
}

// Reads one data file the way the build's generator does: a header, then one row per line;
// blank lines and lines starting with "#" are skipped.
QString readRows(const QString& path, QList<TranslationRow>& rows)
{
    QFile file(path);
    // The result is an error text, empty on success. Rows are appended, so several files can be
    // read into one list.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot open %1").arg(path);
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const QString name = path.section(QLatin1Char('/'), -1);
    // An empty file fails here as well, since its first line is empty. Line endings are not
    // converted, so a carriage return at the end of the header also fails.
    if (lines.value(0) != (QStringList{QStringLiteral("key")} + kLanguages).join(QLatin1Char('\t')))
        return QStringLiteral("%1: unexpected header").arg(name);
    for (int i = 1; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        rows.append({QStringLiteral("%1:%2").arg(name).arg(i + 1), line.split(QLatin1Char('\t'))});
    }
    return QString();
}

// A small C++ lexer: enough to find string literals outside comments and preprocessor lines,
// and the calls they are passed to.
struct Token {
    enum Kind { Identifier, Literal, Punctuation } kind;
    // For a literal, the characters between the quotes with escapes left as written.
    QString text;
    int line;
};

// One pass over the text, one construct per round. Every branch that can cross a line end has to
// keep the line count right, because the reports rely on it.
QList<Token> tokenize(const QString& source)
{
    QList<Token> tokens;
    const int n = source.size();
    int line = 1;
    // Stays true across leading blanks, so an indented "#" still starts a directive, while one
    // after other code does not.
    bool lineStart = true;
    int i = 0;
    auto skipToLineEnd = [&] {
        while (i < n && source.at(i) != QLatin1Char('\n'))
            ++i;
    };
    while (i < n) {
        const QChar c = source.at(i);
        if (c == QLatin1Char('\n')) {
            ++line;
            lineStart = true;
            ++i;
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (lineStart && c == QLatin1Char('#')) {
            // Preprocessor line, with continuations: #include "file.h" is no text.
            while (i < n && source.at(i) != QLatin1Char('\n')) {
                // Steps over the backslash and the line end together; otherwise the continued part
                // would be read as ordinary code.
                if (source.at(i) == QLatin1Char('\\') && i + 1 < n && source.at(i + 1) == QLatin1Char('\n')) {
                    ++line;
                    ++i;
                }
                ++i;
            }
            continue;
        }
        lineStart = false;
        if (source.mid(i, 2) == QLatin1String("//")) {
            // Stops at the line end, which the next round counts.
            skipToLineEnd();
            continue;
        }
        if (source.mid(i, 2) == QLatin1String("/*")) {
            const int end = source.indexOf(QLatin1String("*/"), i + 2);
            const int stop = end < 0 ? n : end + 2;
            line += source.mid(i, stop - i).count(QLatin1Char('\n'));
            i = stop;
            continue;
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            const int start = i;
            while (i < n && (source.at(i).isLetterOrNumber() || source.at(i) == QLatin1Char('_')))
                ++i;
            const QString word = source.mid(start, i - start);
            // The prefix is part of the word just read, so u8R and LR count as well as R.
            const bool rawString = i < n && source.at(i) == QLatin1Char('"')
                && (word == QLatin1String("R") || word.endsWith(QLatin1String("R")));
            if (rawString) {
                // R"delim( ... )delim": never a key, skipped whole.
                const int open = source.indexOf(QLatin1Char('('), i);
                // For R"sql(...)sql" the delimiter is "sql" and the closing mark is )sql", so a
                // plain quote inside does not end the string.
                const QString delimiter = source.mid(i + 1, open - i - 1);
                const QString closing = QLatin1Char(')') + delimiter + QLatin1Char('"');
                const int end = open < 0 ? -1 : source.indexOf(closing, open);
                const int stop = end < 0 ? n : end + closing.size();
                line += source.mid(i, stop - i).count(QLatin1Char('\n'));
                i = stop;
                continue;
            }
            tokens.append({Token::Identifier, word, line});
            continue;
        }
        // Without this branch the apostrophe in 1'000 would open a character literal and swallow
        // the code after it.
        if (c.isDigit()) {
            // Numbers, including digit separators (1'000) and suffixes.
            while (i < n && (source.at(i).isLetterOrNumber() || source.at(i) == QLatin1Char('.')
                             || source.at(i) == QLatin1Char('\'')))
                ++i;
            continue;
        }
        // Character literals are consumed in the same way but give no token; otherwise the quote
        // in '"' would open a string.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            QString text;
            ++i;
            while (i < n && source.at(i) != c && source.at(i) != QLatin1Char('\n')) {
                // An escape is copied as a pair, so \" does not end the literal. The backslash
                // stays in the text, and keyShape then rejects it.
                if (source.at(i) == QLatin1Char('\\') && i + 1 < n) {
                    text += source.at(i);
                    ++i;
                }
                text += source.at(i);
                ++i;
            }
            ++i;
            if (c == QLatin1Char('"')) {
                // Adjacent literals are one literal, as in C++.
                if (!tokens.isEmpty() && tokens.last().kind == Token::Literal)
                    tokens.last().text += text;
                else
                    tokens.append({Token::Literal, text, line});
            }
            continue;
        }
        // One character per token, so "::" arrives as two colons.
        tokens.append({Token::Punctuation, QString(c), line});
        ++i;
    }
    return tokens;
}

// The functions that take a translation key, and the prefix each puts before its literal.
const QHash<QString, QString>& lookupFunctions()
{
    static const QHash<QString, QString> functions = {
        {QStringLiteral("trSettings"), QString()},
        {QStringLiteral("trSettingsWithCheckHint"), QString()},
        {QStringLiteral("bindWidgetText"), QString()},
        {QStringLiteral("bindWidgetTextArg"), QString()},
        {QStringLiteral("bindWidgetTextArg2"), QString()},
        {QStringLiteral("bindWidgetTip"), QString()},
        {QStringLiteral("bindWidgetPlaceholder"), QString()},
        {QStringLiteral("bindWidgetTitle"), QString()},
        {QStringLiteral("trNav"), QStringLiteral("nav.")},
    };
    return functions;
}

// True when the token at i names a lookup function and an opening parenthesis follows. The prefix
// is meaningful only then.
bool isLookupCall(const QList<Token>& tokens, int i, QString* prefix)
{
    const Token& t = tokens.at(i);
    if (t.kind != Token::Identifier || i + 1 >= tokens.size() || tokens.at(i + 1).text != QLatin1String("("))
        return false;
    const auto it = lookupFunctions().constFind(t.text);
    if (it != lookupFunctions().constEnd()) {
        *prefix = it.value();
        return true;
    }
    // UiLanguage::tr only: a bare tr() may be Qt's own.
    *prefix = QString();
    // UiLanguage::tr( is the tokens UiLanguage, ":", ":", "tr", so the name sits three places
    // back; i >= 3 keeps the access in range.
    return t.text == QLatin1String("tr") && i >= 3 && tokens.at(i - 1).text == QLatin1String(":")
        && tokens.at(i - 2).text == QLatin1String(":") && tokens.at(i - 3).text == QLatin1String("UiLanguage");
}

// File names are not keys, even when their stem is a group name.
bool looksLikeFileName(const QString& literal)
{
    // Applied only to literals outside lookup calls. A key whose last part is one of these words
    // is therefore noticed only when it is passed directly to a lookup function.
    static const QSet<QString> suffixes = {"ini", "txt", "json", "png", "jpg", "jpeg", "bmp", "gif", "webp",
                                           "webm", "mkv", "svg", "ico", "qm", "qss", "qrc", "tex", "md",
                                           "csv", "html", "xlsx", "onnx", "dll", "exe", "so", "log", "lock",
                                           "tmp", "xml", "zip"};
    return suffixes.contains(literal.section(QLatin1Char('.'), -1));
}

// The keys a source file looks up: key-shaped literals passed to a lookup or binding function,
// and any literal of a group the table has (keys kept in tables, passed to helpers).
QList<KeyUse> keysUsedBy(const QString& source, const QSet<QString>& knownGroups)
{
    // Two passes: first the arguments of lookup calls, then the remaining literals. The result has
    // this order too, not the order of the source.
    const QList<Token> tokens = tokenize(source);
    QList<KeyUse> uses;
    // Indexes of tokens reported by the first pass, so the second does not report them again.
    QSet<int> taken;
    for (int i = 0; i < tokens.size(); ++i) {
        QString prefix;
        if (!isLookupCall(tokens, i, &prefix))
            continue;
        // The first token visited is the call's own parenthesis, which makes the depth 1; the call
        // ends when it returns to 0. Nested calls such as QStringLiteral(...) are searched too.
        int depth = 0;
        for (int j = i + 1; j < tokens.size(); ++j) {
            const Token& t = tokens.at(j);
            if (t.text == QLatin1String("(") && t.kind == Token::Punctuation)
                ++depth;
            else if (t.text == QLatin1String(")") && t.kind == Token::Punctuation && --depth == 0)
                break;
            else if (t.kind == Token::Literal && keyShape().match(prefix + t.text).hasMatch()) {
                // The shape is tested with the prefix in place: trNav("update") gives
                // "nav.update", though "update" alone is no key. The group is not checked, so a
                // misspelt group is still reported as missing.
                uses.append({prefix + t.text, t.line});
                taken.insert(j);
            }
        }
    }
    for (int i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens.at(i);
        // Outside a lookup call many strings have a dot in them, so here the group must exist in
        // the table.
        if (t.kind == Token::Literal && !taken.contains(i) && keyShape().match(t.text).hasMatch()
            && knownGroups.contains(groupOf(t.text)) && !looksLikeFileName(t.text))
            uses.append({t.text, t.line});
    }
    return uses;
}

} // namespace

class tst_TranslationData : public QObject
{
    Q_OBJECT

    QList<TranslationRow> m_rows;
    // Collected rather than checked in initTestCase, where a failure would keep the other tests
    // from running.
    QStringList m_readErrors;

    QSet<QString> keys() const
    {
        QSet<QString> all;
        for (const TranslationRow& row : m_rows)
            all.insert(row.cells.first());
        return all;
    }

private slots:
    void initTestCase()
    {
        for (const QString& path : {QStringLiteral(LM_TRANSLATIONS_TSV), QStringLiteral(LM_TRANSLATIONS_MESSAGES_TSV)}) {
            const QString error = readRows(path, m_rows);
            if (!error.isEmpty())
                m_readErrors << error;
        }
    }

    void bothFilesRead()
    {
        QVERIFY2(m_readErrors.isEmpty(), qPrintable(m_readErrors.join(QLatin1Char('\n'))));
        // Files with only a header would let the row tests pass without testing anything.
        QVERIFY(!m_rows.isEmpty());
    }

    void keysAreUniqueAcrossFiles()
    {
        QHash<QString, QString> firstSeen;
        QStringList duplicates;
        for (const TranslationRow& row : m_rows) {
            const QString& key = row.cells.first();
            if (firstSeen.contains(key))
                duplicates << QStringLiteral("%1 at %2 and %3").arg(key, firstSeen.value(key), row.location);
            else
                firstSeen.insert(key, row.location);
        }
        QVERIFY2(duplicates.isEmpty(), qPrintable(duplicates.join(QLatin1Char('\n'))));
    }

    void everyRowHasSevenFilledLanguages()
    {
        QStringList bad;
        for (const TranslationRow& row : m_rows) {
            // Seven languages and the key make eight cells. A row of another size is reported and
            // left, which keeps the index below in range.
            if (row.cells.size() != kLanguages.size() + 1) {
                bad << QStringLiteral("%1 %2: %3 cells").arg(row.location, row.cells.first()).arg(row.cells.size());
                continue;
            }
            for (int lang = 0; lang < kLanguages.size(); ++lang) {
                if (row.cells.at(lang + 1).trimmed().isEmpty())
                    bad << QStringLiteral("%1 %2: %3 is empty").arg(row.location, row.cells.first(), kLanguages.at(lang));
            }
        }
        QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QLatin1Char('\n'))));
    }

    void everyLanguageHasThePlaceholdersOfSimplifiedChinese()
    {
        QStringList bad;
        for (const TranslationRow& row : m_rows) {
            if (row.cells.size() != kLanguages.size() + 1)
                continue; // reported above
            // Cell 0 is the key, so cell 1 is zh_CN, the reference; the loop starts at language 1
            // to leave it out.
            const QSet<QString> expected = placeholdersOf(row.cells.at(1));
            for (int lang = 1; lang < kLanguages.size(); ++lang) {
                if (placeholdersOf(row.cells.at(lang + 1)) != expected)
                    bad << QStringLiteral("%1 %2: %3 differs from zh_CN").arg(row.location, row.cells.first(), kLanguages.at(lang));
            }
        }
        QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QLatin1Char('\n'))));
    }

    void keysAreDottedLowerCamelCase()
    {
        QStringList bad;
        for (const TranslationRow& row : m_rows) {
            // keysUsedBy recognises keys by the same shape, so a key of another form would go
            // unnoticed in the sources.
            if (!keyShape().match(row.cells.first()).hasMatch())
                bad << QStringLiteral("%1 %2").arg(row.location, row.cells.first());
        }
        QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QLatin1Char('\n'))));
    }

    void keysUsedBySourceText_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("expected");
        const QStringList none;
        QTest::newRow("UiLanguage::tr") << "x = UiLanguage::tr(\"tray.quit\").arg(1);" << QStringList{"tray.quit"};
        QTest::newRow("bare tr is Qt's") << "x = tr(\"some.text\");" << none;
        // The inner parentheses must not end the search before the literal is reached.
        QTest::newRow("binding after a widget argument")
            << "bindWidgetText(new QLabel(parent()), \"system.title\");" << QStringList{"system.title"};
        QTest::newRow("wrapped literal") << "trSettings(QStringLiteral(\"ocr.title\"))" << QStringList{"ocr.title"};
        QTest::newRow("both branches") << "trSettings(on ? \"a.b\" : \"c.d\")" << QStringList{"a.b", "c.d"};
        QTest::newRow("navigation prefix") << "ScreenshotLanguage::trNav(\"update\")" << QStringList{"nav.update"};
        QTest::newRow("three-part key") << "trSettings(\"wizard.page1.title\")" << QStringList{"wizard.page1.title"};
        QTest::newRow("variable argument") << "trSettings(key); bindWidgetTip(w, m_key);" << none;
        QTest::newRow("sentence, not a key") << "trSettingsWithCheckHint(\"Hello world.\", true)" << none;
        QTest::newRow("line comment") << "// trSettings(\"x.y\")\nint a;" << none;
        QTest::newRow("block comment") << "/* trSettings(\"x.y\") */ trSettings(\"p.q\")" << QStringList{"p.q"};
        QTest::newRow("escaped quote") << "trSettings(\"a\\\"b.c\"); trSettings(\"ok.key\")" << QStringList{"ok.key"};
        QTest::newRow("raw string") << "auto s = R\"(trSettings(\"x.y\"))\"; trSettings(\"p.q\")" << QStringList{"p.q"};
        QTest::newRow("concatenated literals") << "trSettings(\"ui.\" \"ok\")" << QStringList{"ui.ok"};
        // Found by the second pass only: "system" has no point, and "language.system" belongs to a
        // known group.
        QTest::newRow("key of a known group in a table")
            << "const Entry e[] = {{\"system\", \"language.system\"}};" << QStringList{"language.system"};
        QTest::newRow("literal of an unknown group") << "path(\"screenshot.ini\"); name(\"other.thing\")" << none;
        QTest::newRow("file name of a known group") << "open(\"ocr.txt\")" << none;
        // "tray.h" has the shape of a key and a known group, and "h" is not among the file
        // suffixes; skipping the directive is what keeps it out.
        QTest::newRow("include line") << "#include \"tray.h\"\n#include \"language.Foo\"\n" << none;
    }

    void keysUsedBySourceText()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, expected);
        // A fixed set, so these cases do not depend on the contents of the data files.
        const QSet<QString> knownGroups = {"tray", "language", "ocr", "system"};
        QStringList found;
        for (const KeyUse& use : keysUsedBy(source, knownGroups))
            found << use.key;
        QCOMPARE(found, expected);
    }

    void keyUseReportsItsLine()
    {
        // No groups are given, so the key can come only from the lookup call; the blank line
        // checks the counting.
        const QList<KeyUse> uses = keysUsedBy(QStringLiteral("int a;\n\nx = trSettings(\"a.b\");"), {});
        QCOMPARE(uses, (QList<KeyUse>{{QStringLiteral("a.b"), 3}}));
    }

    void everyLookedUpKeyExists()
    {
        const QSet<QString> known = keys();
        QSet<QString> knownGroups;
        for (const QString& key : known)
            knownGroups.insert(groupOf(key));
        const QDir root(QStringLiteral(LM_SOURCE_DIR));
        QStringList missing;
        int scanned = 0;
        for (const QString& top : QStringList{"app", "modules", "libs", "setup"}) {
            if (!root.exists(top))
                continue;
            QDirIterator it(root.filePath(top), {"*.h", "*.hpp", "*.cpp", "*.cc"}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                const QString relative = root.relativeFilePath(path);
                // Test sources use made-up keys, such as "a.b" above, that have no row.
                if (relative.split(QLatin1Char('/')).contains(QLatin1String("tests")))
                    continue;
                QFile file(path);
                QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
                ++scanned;
                for (const KeyUse& use : keysUsedBy(QString::fromUtf8(file.readAll()), knownGroups)) {
                    if (!known.contains(use.key))
                        missing << QStringLiteral("%1 (%2:%3)").arg(use.key, relative).arg(use.line);
                }
            }
        }
        // A wrong source folder would find no files, and so no missing keys; this makes it fail
        // instead.
        QVERIFY(scanned > 0);
        // Directory iteration has no fixed order; sorting keeps the report stable.
        missing.sort();
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("keys without a row:\n") + missing.join(QLatin1Char('\n'))));
    }
};

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(tst_TranslationData)
#include "tst_TranslationData.moc"
