/*
 * Checks how a tokenizer's JSON file is read into a table from id to text, and how a list of ids
 * is turned back into LaTeX. The loading tests write small files into one temporary folder and
 * compare the table, the marker ids and the special ids that come out. The decoding tests mostly
 * build their tables in code. Decoding stops at the end id, leaves out special and unknown ids,
 * joins the remaining texts, maps their characters back to bytes, reads those as UTF-8 and finally
 * drops spaces that the formula does not need.
 */
#include "FormulaTokenizer.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The byte-level alphabet writes the space byte as U+0120 and a line feed as U+010A.
const QString kSpace = QString(QChar(0x0120));
const QString kLineFeed = QString(QChar(0x010A));

// A small tokenizer file in the layout the model ships: byte-level vocabulary plus added tokens.
const QByteArray kTokenizerFile = R"JSON({
  "version": "1.0",
  "truncation": null,
  "added_tokens": [
    {"id": 0, "content": "<s>", "special": true, "normalized": false},
    {"id": 1, "content": "<pad>", "special": true},
    {"id": 2, "content": "</s>", "special": true},
    {"id": 3, "content": "<unk>", "special": true},
    {"id": 40, "content": "\u4e2d", "special": false}
  ],
  "pre_tokenizer": {"type": "ByteLevel"},
  "decoder": {"type": "ByteLevel"},
  "model": {
    "type": "BPE",
    "vocab": {"<s>": 0, "<pad>": 1, "</s>": 2, "<unk>": 3,
              "x": 10, "\u0120+": 11, "\u0120y": 12, "\\frac": 13, "{": 14, "}": 15,
              "\u0120=": 16, "\u00c3\u00a9": 17, "\u0120": 18},
    "merges": ["\u0120 +", "\u0120 y"]
  }
})JSON";

// Returns the path so that a call can be passed straight to the loader. The QFile closes on
// return, which flushes the content before anyone reads it. A file of the same name is
// overwritten.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // QVERIFY could only leave this helper and not the test that called it, so a fixture that
    // cannot be written ends the whole run.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write fixture %s", qPrintable(path));
    file.write(content);
    return path;
}

// A tokenizer built in code for the decoding tables: ids 10.. hold the given texts.
FormulaTokenizer tokenizerWith(const QStringList& texts)
{
    // The marker ids keep their defaults of 0, 1 and 2, which match the first three entries
    // inserted below. Ids 4 to 9 stay free, and one decoding row uses 5 for a moved start marker.
    FormulaTokenizer tokenizer;
    tokenizer.vocab.insert(0, QStringLiteral("<s>"));
    tokenizer.vocab.insert(1, QStringLiteral("<pad>"));
    tokenizer.vocab.insert(2, QStringLiteral("</s>"));
    tokenizer.vocab.insert(3, QStringLiteral("<unk>"));
    tokenizer.specialIds = {0, 1, 2, 3};
    for (int i = 0; i < texts.size(); ++i)
        tokenizer.vocab.insert(10 + i, texts[i]);
    // The loader normally sets this flag; a table built by hand has to do it itself.
    tokenizer.valid = true;
    return tokenizer;
}

} // namespace

// Lets a whole tokenizer be a column value in a test table. It must stand at global scope, ahead
// of the first use of the type in addColumn or QFETCH.
Q_DECLARE_METATYPE(FormulaTokenizer)

class tst_FormulaTokenizer : public QObject
{
    Q_OBJECT
private:
    // Shared by the loading tests and deleted with the test object, so each fixture needs a file
    // name of its own.
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void load_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file at all
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("vocabSize");
        QTest::addColumn<int>("bosId");
        QTest::addColumn<int>("padId");
        QTest::addColumn<int>("eosId");
        QTest::addColumn<QList<int>>("specialIds");

        const QList<int> none;
        // Whenever loading fails, the table stays empty and the start, pad and end ids keep their
        // defaults of 0, 1 and 2.
        QTest::newRow("missing file") << QByteArray() << false << 0 << 0 << 1 << 2 << none;
        // An empty but non-null array, so a file of zero bytes is really written, unlike in the
        // row above.
        QTest::newRow("empty file") << QByteArray("") << false << 0 << 0 << 1 << 2 << none;
        QTest::newRow("malformed json") << QByteArray(R"({"model": {"vocab": {"x": 4)") << false << 0 << 0 << 1 << 2
                                        << none;
        QTest::newRow("array at the top level") << QByteArray(R"([{"model": {"vocab": {"x": 4}}}])") << false << 0 << 0
                                                << 1 << 2 << none;
        QTest::newRow("empty object") << QByteArray("{}") << false << 0 << 0 << 1 << 2 << none;
        QTest::newRow("vocab of the wrong type") << QByteArray(R"({"model": {"vocab": ["x", "y"]}})") << false << 0 << 0
                                                 << 1 << 2 << none;
        // One entry has the id -1 and the other has none; both are dropped, which leaves the table
        // empty and the tokenizer invalid.
        QTest::newRow("added tokens with negative ids only")
            << QByteArray(R"({"added_tokens": [{"id": -1, "content": "<s>", "special": true}, {"content": "x"}]})")
            << false << 0 << 0 << 1 << 2 << none;
        // A vocabulary is not required: one usable added token is enough to make the tokenizer
        // valid.
        QTest::newRow("added tokens only") << QByteArray(R"({"added_tokens": [{"id": 4, "content": "x"}]})") << true
                                           << 1 << 0 << 1 << 2 << none;
        // The 13 vocabulary entries and the added token 40 make 14. The four special tokens repeat
        // ids that the vocabulary already has, so they add nothing to the count.
        QTest::newRow("the model's file") << kTokenizerFile << true << 14 << 0 << 1 << 2 << QList<int>{0, 1, 2, 3};
        // Only the start marker moves. Pad and end keep 1 and 2 although this table has no entries
        // for them.
        QTest::newRow("bos moved to 5")
            << QByteArray(R"({"model": {"vocab": {"a": 0}}, "added_tokens": [{"id": 5, "content": "<s>", "special": true}]})")
            << true << 2 << 5 << 1 << 2 << QList<int>{5};
        // The end id follows the token's text and not its flag: 7 becomes the end id but does not
        // join the special ids.
        QTest::newRow("end marker not flagged special")
            << QByteArray(R"({"added_tokens": [{"id": 7, "content": "</s>", "special": false}]})") << true << 1 << 0 << 1
            << 7 << none;
        QTest::newRow("bos and eos spellings")
            << QByteArray(R"({"added_tokens": [{"id": 8, "content": "<bos>"}, {"id": 9, "content": "<eos>"}]})") << true
            << 2 << 8 << 1 << 9 << none;
        // Entries are taken in file order and a later marker replaces an earlier one, so the pad
        // id ends at 6 and not at 4. Both texts stay in the table.
        QTest::newRow("last pad wins")
            << QByteArray(R"({"added_tokens": [{"id": 4, "content": "<pad>"}, {"id": 6, "content": "<pad>"}]})") << true
            << 2 << 0 << 6 << 2 << none;
        QTest::newRow("markers are case-sensitive")
            << QByteArray(R"({"added_tokens": [{"id": 4, "content": "<S>"}, {"id": 6, "content": "<EOS>"}]})") << true
            << 2 << 0 << 1 << 2 << none;
        // The entry is kept under id 0 and not dropped, so the table has one text and counts as
        // valid.
        QTest::newRow("non-integer vocab id reads as 0") << QByteArray(R"({"model": {"vocab": {"x": "seven"}}})")
                                                         << true << 1 << 0 << 1 << 2 << none;
    }
    void load()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, valid);
        QFETCH(int, vocabSize);
        QFETCH(int, bosId);
        QFETCH(int, padId);
        QFETCH(int, eosId);
        QFETCH(QList<int>, specialIds);

        // Builds the file name from the row's name, for example "bos_moved_to_5.json", so rows do
        // not overwrite one another's files.
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
        // Tests for null and not for empty; otherwise the row with an empty file would turn into a
        // second row with a missing one.
        const QString path = content.isNull() ? m_dir.filePath(QStringLiteral("absent.json"))
                                              : writeFile(m_dir, name + QStringLiteral(".json"), content);
        const FormulaTokenizer tokenizer = loadFormulaTokenizer(path);
        QCOMPARE(tokenizer.valid, valid);
        QCOMPARE(tokenizer.vocab.size(), vocabSize);
        QCOMPARE(tokenizer.bosId, bosId);
        QCOMPARE(tokenizer.padId, padId);
        QCOMPARE(tokenizer.eosId, eosId);
        // Compared as sets, so the order in which the ids were read does not matter.
        QCOMPARE(tokenizer.specialIds, QSet<int>(specialIds.cbegin(), specialIds.cend()));
    }

    void addedTokenReplacesVocabText()
    {
        // Added tokens are applied after the vocabulary, so id 4 changes from "a" to "\alpha"
        // while id 5 keeps its text. The doubled backslash is JSON's escape for a single one.
        const QString path = writeFile(m_dir, QStringLiteral("override.json"), QByteArray(R"({
            "model": {"vocab": {"a": 4, "b": 5}},
            "added_tokens": [{"id": 4, "content": "\\alpha", "special": false}]})"));
        const FormulaTokenizer tokenizer = loadFormulaTokenizer(path);
        QCOMPARE(tokenizer.vocab.value(4), QStringLiteral("\\alpha"));
        QCOMPARE(tokenizer.vocab.value(5), QStringLiteral("b"));
    }

    void loadAndDecodeTheModelsFile()
    {
        const FormulaTokenizer tokenizer = loadFormulaTokenizer(writeFile(m_dir, QStringLiteral("tokenizer.json"), kTokenizerFile));
        QVERIFY(tokenizer.valid);
        // Ids 0 and 2 are the start and end markers, so the 12 after the end is ignored. Id 17
        // holds two alphabet characters that together form é. The space in front of the equals
        // sign and the one from id 18 both disappear.
        QCOMPARE(decodeFormulaTokenIds({0, 10, 16, 13, 14, 10, 15, 14, 17, 15, 18, 2, 12}, tokenizer),
                 QStringLiteral(u"x=\\frac{x}{é}"));
        // This list has no end id, so the walk runs to its last element. Token 40 lies outside the
        // byte alphabet and passes through as it is.
        QCOMPARE(decodeFormulaTokenIds({0, 10, 11, 12, 40, 3, 1, 1}, tokenizer), QStringLiteral(u"x+y中"));
    }

    void decode_data()
    {
        QTest::addColumn<FormulaTokenizer>("tokenizer");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<QString>("expected");

        // Ids in this table: 10 is x, 11 a space and plus, 12 a space and y, 13 \sin, 14 a space
        // and x, and 15 a lone space.
        const FormulaTokenizer plain = tokenizerWith({QStringLiteral("x"), kSpace + QStringLiteral("+"),
                                                      kSpace + QStringLiteral("y"), QStringLiteral("\\sin"),
                                                      kSpace + QStringLiteral("x"), kSpace});
        QTest::newRow("no ids") << plain << QList<int>{} << QString();
        QTest::newRow("starts with the end id") << plain << QList<int>{2, 10, 11} << QString();
        // The joined text is "x + y"; neither space separates two letters, so both are removed.
        QTest::newRow("space markers around plus") << plain << QList<int>{10, 11, 12} << QStringLiteral("x+y");
        QTest::newRow("begin, pad and unknown special skipped") << plain << QList<int>{0, 10, 1, 3, 11, 1, 12}
                                                                << QStringLiteral("x+y");
        QTest::newRow("ids after the end never count") << plain << QList<int>{0, 10, 2, 11, 12, 2}
                                                       << QStringLiteral("x");
        // Neither 999 nor -5 is in the table; they are skipped without ending the walk or leaving
        // a gap.
        QTest::newRow("unknown ids add nothing") << plain << QList<int>{10, 999, -5, 11, 12} << QStringLiteral("x+y");
        // Without this space the text would read \sinx, which TeX takes for a different command.
        QTest::newRow("space kept between letters") << plain << QList<int>{13, 14} << QStringLiteral("\\sin x");
        QTest::newRow("leading and trailing space markers trimmed") << plain << QList<int>{15, 15, 10, 15, 15}
                                                                    << QStringLiteral("x");
        QTest::newRow("repeated token") << plain << QList<int>{10, 14, 14, 14} << QStringLiteral("x x x x");

        // Id 0 becomes the ordinary text "z" and the start marker moves to 5. Since 5 is not added
        // to the special ids, only the start id can keep "<s>" out of the result.
        FormulaTokenizer movedBos = plain;
        movedBos.vocab.insert(0, QStringLiteral("z"));
        movedBos.specialIds.remove(0);
        movedBos.vocab.insert(5, QStringLiteral("<s>"));
        movedBos.bosId = 5;
        QTest::newRow("id 0 is ordinary once bos moved") << movedBos << QList<int>{5, 0, 10} << QStringLiteral("zx");

        // The end check has to come before pad ids are skipped. In the other order id 2 would be
        // passed over and the result would be "x+".
        FormulaTokenizer endIsAlsoPad = plain;
        endIsAlsoPad.padId = 2;
        QTest::newRow("end id that is also pad ends the walk") << endIsAlsoPad << QList<int>{10, 2, 11}
                                                               << QStringLiteral("x");

        // é is C3 A9 in UTF-8, written as the two alphabet characters U+00C3 U+00A9.
        const FormulaTokenizer bytes = tokenizerWith({QStringLiteral(u"Ã"), QStringLiteral(u"©"), QStringLiteral(u"Ã©"),
                                                      QStringLiteral(u"ł"), QStringLiteral(u"Ń"), QStringLiteral("a"),
                                                      QStringLiteral("b"), kLineFeed, QStringLiteral(u"Â"),
                                                      QStringLiteral(u"ġ")});
        // Ids in this table: 10 is byte C3, 11 is A9, 12 both of them, 13 is A0, 14 is AD, 15 is
        // a, 16 is b, 17 a line feed, 18 is C2 and 19 is 7F.
        QTest::newRow("two-byte character in one token") << bytes << QList<int>{12} << QStringLiteral(u"é");
        // Bytes are gathered across all tokens before UTF-8 is read. Decoding token by token would
        // give two replacement characters instead of é.
        QTest::newRow("two-byte character across tokens") << bytes << QList<int>{10, 11} << QStringLiteral(u"é");
        // The lead byte C3 has no continuation byte after it, so it becomes one replacement
        // character and the "a" before it survives.
        QTest::newRow("truncated sequence") << bytes << QList<int>{15, 10} << QStringLiteral(u"a\uFFFD");
        QTest::newRow("lone continuation byte") << bytes << QList<int>{15, 14, 16} << QStringLiteral(u"a\uFFFDb");
        // Bytes without a character of their own are numbered upwards from U+0100: 0 to 32 take 33
        // places, 127 to 160 the next 34, and 173 comes last at 256 + 67, which is U+0143. After
        // C2 it completes U+00AD.
        QTest::newRow("last shifted character is byte 173") << bytes << QList<int>{18, 14} << QStringLiteral(u"\u00AD");
        QTest::newRow("byte 160 is a no-break space between letters") << bytes << QList<int>{15, 18, 13, 16}
                                                                      << QStringLiteral(u"a\u00A0b");
        // Place 33, counted from 0, is 256 + 33, which is U+0121, and so stands for byte 127.
        QTest::newRow("byte 127 follows the first 33 shifted") << bytes << QList<int>{15, 19}
                                                               << QStringLiteral(u"a\u007F");
        // A line break between two letters still separates them, but as an ordinary space.
        QTest::newRow("line feed byte becomes a space") << bytes << QList<int>{15, 17, 16} << QStringLiteral("a b");

        const FormulaTokenizer added = tokenizerWith({QStringLiteral("x"), QStringLiteral(u"中"),
                                                      QStringLiteral(u"\U0001D465"), QStringLiteral("=")});
        // This character has no byte in the alphabet, so it cannot be mapped back and is kept as
        // text.
        QTest::newRow("ideograph outside the alphabet kept") << added << QList<int>{10, 13, 11} << QStringLiteral(u"x=中");
        // Such a character takes two UTF-16 units in a QString, and both have to come through
        // together.
        QTest::newRow("character outside the basic plane kept") << added << QList<int>{12, 13, 10}
                                                                << QStringLiteral(u"\U0001D465=x");
    }
    void decode()
    {
        QFETCH(FormulaTokenizer, tokenizer);
        QFETCH(QList<int>, ids);
        QFETCH(QString, expected);
        QCOMPARE(decodeFormulaTokenIds(ids, tokenizer), expected);
    }

    void randomIdsDecodeToValidText()
    {
        // The fixed seed gives the same tables and id lists on every run, so a failure can be
        // repeated.
        QRandomGenerator random(7);
        FormulaTokenizer tokenizer;
        // Each text has one to three characters, as the upper bound is exclusive. They range up to
        // U+014F, which covers the whole byte alphabet, ending at U+0143, and a few characters
        // beyond it.
        for (int id = 0; id < 300; ++id) {
            QString text;
            for (int n = random.bounded(1, 4); n > 0; --n)
                text.append(QChar(char16_t(random.bounded(0x150))));
            tokenizer.vocab.insert(id, text);
        }
        tokenizer.valid = true;
        // Each round takes 0 to 63 ids between -2 and 319. The table holds only 0 to 299, so
        // unknown ids on both sides occur too.
        for (int round = 0; round < 500; ++round) {
            QList<int> ids;
            for (int n = random.bounded(64); n > 0; --n)
                ids.append(random.bounded(-2, 320));
            const QString decoded = decodeFormulaTokenIds(ids, tokenizer);
            // Whatever the ids, the result must not begin or end with whitespace.
            QCOMPARE(decoded, decoded.trimmed());
            QCOMPARE(QString::fromUtf8(decoded.toUtf8()), decoded); // no lone surrogates
        }
    }
};

// Nothing here needs an event loop or a GUI, so the tests run without an application object.
QTEST_APPLESS_MAIN(tst_FormulaTokenizer)
#include "tst_FormulaTokenizer.moc"
