/*
 * Reads a byte-level BPE vocabulary from JSON and turns model output ids back into LaTeX. Loading
 * fills an id-to-text map and the marker ids, and decoding relies on both: it joins the token
 * texts, maps each character back to the byte it stands for, and reads the bytes as UTF-8. That
 * last step waits until all tokens are joined, since one character's bytes may be split between
 * tokens.
 */
#include "FormulaTokenizer.h"

#include "FormulaLatexFilters.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>

namespace {

// GPT-2 byte-level alphabet, inverted: printable bytes stand for themselves, the other 68 bytes
// (0..32, 127..160, 173, in that order) are written as U+0100..U+0143.
constexpr char16_t kShiftedBase = 0x100;
// One past the last shifted character (0x100 + 68), so it serves as both table size and bounds
// check.
constexpr int kAlphabetEnd = 0x144;

using CharToByte = std::array<qint16, kAlphabetEnd>;

const CharToByte& unicodeToByte()
{
    // Built once, on first use; -1 marks characters that stand for no byte, such as U+0020 itself.
    static const CharToByte table = [] {
        CharToByte t;
        t.fill(-1);
        int shifted = 0;
        for (int byte = 0; byte < 256; ++byte) {
            const bool printable = (byte >= 33 && byte <= 126) || (byte >= 161 && byte <= 172) || byte >= 174;
            // The counter advances only on unprintable bytes: byte 32 is the 33rd of them, so a
            // space is written as U+0120.
            const int character = printable ? byte : kShiftedBase + shifted++;
            t[std::size_t(character)] = qint16(byte);
        }
        return t;
    }();
    return table;
}

} // namespace

FormulaTokenizer loadFormulaTokenizer(const QString& path)
{
    FormulaTokenizer tokenizer;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return tokenizer;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return tokenizer;
    const QJsonObject root = document.object();

    const QJsonObject vocab = root.value(QLatin1String("model")).toObject().value(QLatin1String("vocab")).toObject();
    for (auto it = vocab.constBegin(); it != vocab.constEnd(); ++it)
        tokenizer.vocab.insert(it.value().toInt(0), it.key());

    // Read after the vocabulary, so an added token replaces the text of an entry with the same id.
    const QJsonArray added = root.value(QLatin1String("added_tokens")).toArray();
    for (const QJsonValue& element : added) {
        const QJsonObject token = element.toObject();
        const int id = token.value(QLatin1String("id")).toInt(-1);
        if (id < 0)
            continue;
        const QString content = token.value(QLatin1String("content")).toString();
        tokenizer.vocab.insert(id, content);
        if (token.value(QLatin1String("special")).toBool(false))
            tokenizer.specialIds.insert(id);
        // The markers are known by name, whether or not the file flags them special.
        if (content == QLatin1String("<s>") || content == QLatin1String("<bos>"))
            tokenizer.bosId = id;
        else if (content == QLatin1String("<pad>"))
            tokenizer.padId = id;
        else if (content == QLatin1String("</s>") || content == QLatin1String("<eos>"))
            tokenizer.eosId = id;
    }

    tokenizer.valid = !tokenizer.vocab.isEmpty();
    return tokenizer;
}

QString decodeFormulaTokenIds(const QList<int>& ids, const FormulaTokenizer& tokenizer)
{
    QString text;
    for (const int id : ids) {
        // Tested before the special ids: an end marker that is also flagged special would
        // otherwise be skipped and decoding would run on.
        if (id == tokenizer.eosId)
            break;
        if (id == tokenizer.bosId || id == tokenizer.padId || tokenizer.specialIds.contains(id))
            continue;
        text += tokenizer.vocab.value(id);
    }

    const CharToByte& toByte = unicodeToByte();
    QByteArray bytes;
    bytes.reserve(text.size());
    // Characters outside the alphabet (an added token holding a CJK ideograph, say) are not
    // byte-encoded; they keep their own UTF-8 form instead of collapsing to an unrelated byte.
    qsizetype plainStart = -1;
    // Converts a whole run at once, which keeps surrogate pairs together.
    const auto flushPlain = [&](qsizetype end) {
        if (plainStart >= 0)
            bytes += QStringView(text).mid(plainStart, end - plainStart).toUtf8();
        plainStart = -1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        // The range check must come first, as the unit indexes the table directly.
        const int byte = unit < kAlphabetEnd ? toByte[unit] : -1;
        if (byte < 0) {
            if (plainStart < 0)
                plainStart = i;
            continue;
        }
        // Pending plain text goes out before this byte, to keep the order.
        flushPlain(i);
        bytes.append(char(byte));
    }
    // Writes a run that reaches the end of the text.
    flushPlain(text.size());

    QString decoded = QString::fromUtf8(bytes).trimmed();
    decoded.replace(QChar(0x0120), QLatin1Char(' '));
    return normalizeFormulaLatex(decoded);
}
