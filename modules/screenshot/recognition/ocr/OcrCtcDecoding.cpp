#include "OcrCtcDecoding.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Blank gaps that stand for a space, as fractions of the line's ink height: between two Chinese
// characters, and between a Chinese character and Latin text or digits.
constexpr double kCjkGap = 0.6;
constexpr double kMixedGap = 0.3;
// Between two Latin characters, and after a comma or semicolon: the Chinese-trained model drops
// spaces there too, mostly in monospaced text and beside full-width punctuation it took the comma
// for.
constexpr double kLatinGap = 0.6;
constexpr double kAfterCommaGap = 0.35;
// After a colon in smoothed text: a monospaced font leaves up to about a third of the ink height
// blank beside the colon of "10:30" or "https:", small text a word's gap after "Balance:". Bitmap
// terminal fonts leave more, and the model keeps their spaces after a colon.
constexpr double kAfterColonGap = 0.45;
// Beside any other mark a gap is a space when it spans cells: a diff's "-    return 0;".
constexpr double kWideGap = 1.5;
// Two bars in neighbouring cells ("||") leave nearly a cell blank between them.
constexpr double kBarsGap = 0.9;

bool isCjk(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7AF) || (u >= 0xF900 && u <= 0xFAFF)
        || c.isSurrogate();
}

// The ASCII form of a full-width punctuation mark, or of a Chinese bracket drawn like an ASCII
// one (the model gives "《" for a bitmap face's tall "<"); a null character for any other.
QChar asciiPunctuation(QChar c)
{
    const ushort u = c.unicode();
    if (u == 0x3001)
        return QLatin1Char(',');
    if (u == 0x3002)
        return QLatin1Char('.');
    if (u == 0x3000)
        return QLatin1Char(' ');
    switch (u) {
    case 0x3008: // 〈
    case 0x300A: // 《
        return QLatin1Char('<');
    case 0x3009: // 〉
    case 0x300B: // 》
        return QLatin1Char('>');
    case 0x3010: // 【
    case 0x3014: // 〔
    case 0x3016: // 〖
        return QLatin1Char('[');
    case 0x3011: // 】
    case 0x3015: // 〕
    case 0x3017: // 〗
        return QLatin1Char(']');
    default:
        break;
    }
    if (u >= 0xFF01 && u <= 0xFF5E) {
        const QChar ascii(ushort(u - 0xFF01 + 0x21));
        return ascii.isLetterOrNumber() ? QChar() : ascii;
    }
    return QChar();
}

// The ASCII form of a full-width letter or digit, or a null character.
QChar asciiLetterOrDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= 0xFF01 && u <= 0xFF5E) {
        const QChar ascii(ushort(u - 0xFF01 + 0x21));
        return ascii.isLetterOrNumber() ? ascii : QChar();
    }
    return QChar();
}

// How wide a blank gap between two characters must be, as a fraction of the line's ink height,
// to stand for a space the model left out; 0 where a gap says nothing.
double spaceGapThreshold(QChar left, QChar right, bool bitmap)
{
    // Marks whose glyphs are mostly blank (stops, colons, quotes, full-width punctuation) would
    // look like gaps themselves; brackets, slashes, operators and the like do not.
    auto solid = [](QChar c) {
        return c.isLetterOrNumber() || (c.unicode() < 0x80 && !QStringLiteral(".,:;!?'\"`").contains(c));
    };
    const bool leftCjk = isCjk(left) && left.isLetter();
    const bool rightCjk = isCjk(right) && right.isLetter();
    if (leftCjk && rightCjk)
        return kCjkGap;
    if ((leftCjk || rightCjk) && solid(left) && solid(right))
        return kMixedGap;
    if (leftCjk || rightCjk)
        return 0.0;
    // Dashes and underscores stand wide apart in monospaced fonts.
    const auto dash = [](QChar c) { return c == QLatin1Char('-') || c == QLatin1Char('_'); };
    if ((left == QLatin1Char(',') || left == QLatin1Char(';')) && right.isLetterOrNumber())
        return kAfterCommaGap;
    if (left == QLatin1Char(':') && solid(right) && !bitmap)
        return kAfterColonGap;
    if (left == QLatin1Char('|') && right == QLatin1Char('|'))
        return kBarsGap;
    if (solid(left) && solid(right) && !dash(left) && !dash(right))
        return kLatinGap;
    return kWideGap;
}

// Latin text holds no theta and no circled digit: one of them is a zero the model was unsure of.
bool zeroLike(QChar c)
{
    const ushort u = c.unicode();
    return u == 0x03B8 || u == 0x0398 || u == 0x03F4 || u == 0x24EA || (u >= 0x2460 && u <= 0x2473);
}

// PP-OCR models trained with spaces have one class past blank and dictionary: the space. A
// dictionary that lacks the space line (model metadata, a file without the added line) must
// not lose the word spaces the model reads. -1 where the model has none.
int spaceClassOf(int classes, const QList<QString>& dictionary)
{
    if (classes == dictionary.size() + 2)
        return classes - 1;
    const qsizetype entry = dictionary.indexOf(QString(QLatin1Char(' ')));
    return entry >= 0 && entry + 1 < classes ? int(entry) + 1 : -1;
}

} // namespace

QString ocrNormalizePunctuation(const QString& text)
{
    QString out = text;
    const bool chineseLine = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return isCjk(c) && asciiPunctuation(c).isNull();
    });
    // Letters and digits the model gives in their full-width forms in Latin text (a lone "１").
    const bool latinLine = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() < 0x80 && c.isLetterOrNumber();
    });
    // The nearest character that decides, looking past spaces and other full-width forms; at the
    // end of the line the line's own script decides.
    auto cjkAt = [&out, chineseLine](qsizetype from, qsizetype step) {
        for (qsizetype j = from; j >= 0 && j < out.size(); j += step) {
            const QChar c = out.at(j);
            if (!c.isSpace() && asciiPunctuation(c).isNull() && asciiLetterOrDigit(c).isNull())
                return isCjk(c);
        }
        return chineseLine;
    };
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar punctuation = asciiPunctuation(out.at(i));
        const QChar letter = latinLine ? asciiLetterOrDigit(out.at(i)) : QChar();
        const QChar ascii = punctuation.isNull() ? letter : punctuation;
        if (!ascii.isNull() && !cjkAt(i - 1, -1) && !cjkAt(i + 1, 1))
            out[i] = ascii;
    }
    // Latin text holds no theta and no circled digit: one of them alone among ASCII code, no
    // other letter of its script beside it, is a zero the model was unsure of ("θx0F", "= ①").
    const auto foreignLetter = [&out](qsizetype j) {
        return j >= 0 && j < out.size() && out.at(j).unicode() >= 0x80 && out.at(j).isLetterOrNumber();
    };
    const bool asciiLine = latinLine && std::all_of(out.cbegin(), out.cend(), [](QChar c) {
        return c.unicode() < 0x80 || zeroLike(c);
    });
    for (qsizetype i = 0; asciiLine && i < out.size(); ++i) {
        if (zeroLike(out.at(i)) && !foreignLetter(i - 1) && !foreignLetter(i + 1))
            out[i] = QLatin1Char('0');
    }
    // A prime marks feet and minutes after digits; beside a Latin letter it is an apostrophe or
    // a closing quote the model took for one ("don't", "`fgetpos'").
    const auto latin = [&out](qsizetype j) {
        return j >= 0 && j < out.size() && out.at(j).isLetter() && out.at(j).unicode() < 0x250;
    };
    for (qsizetype i = 0; i < out.size(); ++i) {
        const bool afterDigit = i > 0 && out.at(i - 1).isDigit();
        if (out.at(i).unicode() == 0x2032 && !afterDigit && (latin(i - 1) || latin(i + 1)))
            out[i] = QLatin1Char('\'');
    }
    return out;
}

bool ocrIsLatinReading(const std::vector<OcrCtcCharacter>& characters)
{
    QString read;
    for (const OcrCtcCharacter& c : characters)
        read += c.text;
    read = ocrNormalizePunctuation(read);
    return std::all_of(read.cbegin(), read.cend(), [](QChar ch) { return ch.unicode() < 0x250; });
}

QString ocrCtcGreedyDecode(const float* logits, int steps, int classes, const QList<QString>& dictionary)
{
    return ocrCtcGreedyDecode(logits, steps, classes, dictionary, nullptr);
}

std::vector<OcrCtcCharacter> ocrCtcGreedyCharacters(const float* logits, int steps, int classes,
                                                    const QList<QString>& dictionary)
{
    std::vector<OcrCtcCharacter> characters;
    if (!logits || steps < 1 || classes < 2)
        return characters;
    const QString space(QLatin1Char(' '));
    const int spaceClass = spaceClassOf(classes, dictionary);
    auto entry = [&](int k) {
        return k == spaceClass ? space : k > 0 && k - 1 < dictionary.size() ? dictionary.at(k - 1) : QString();
    };
    int previous = -1;
    // The space's share over the blank steps since the last character, and its best step.
    float unsureSpace = 0.0f;
    float unsureBest = 0.0f;
    int unsureStep = 0;
    for (int t = 0; t < steps; ++t) {
        const float* row = logits + size_t(t) * size_t(classes);
        // The best score kept in a register: thousands of classes per step.
        int best = 0;
        float bestScore = row[0];
        int second = -1;
        float secondScore = 0.0f;
        for (int k = 1; k < classes; ++k) {
            if (row[k] > secondScore) {
                if (row[k] > bestScore) {
                    if (best > 0) {
                        second = best;
                        secondScore = bestScore;
                    }
                    bestScore = row[k];
                    best = k;
                } else {
                    second = k;
                    secondScore = row[k];
                }
            }
        }
        // A word gap on small screen text often leaves the space second to the blank, its share
        // spread over the gap's steps: the model saw a gap but is not sure it is a word's.
        if (best == 0) {
            if (spaceClass > 0) {
                unsureSpace += row[spaceClass];
                if (row[spaceClass] > unsureBest) {
                    unsureBest = row[spaceClass];
                    unsureStep = t;
                }
            }
            previous = best;
            continue;
        }
        if (unsureSpace >= kOcrSpaceScore && best != spaceClass && !characters.empty()
            && characters.back().text != space)
            characters.push_back({space, unsureStep, unsureStep, unsureBest, true});
        unsureSpace = 0.0f;
        unsureBest = 0.0f;
        if (best == previous && !characters.empty() && characters.back().lastStep == t - 1) {
            characters.back().lastStep = t;
            characters.back().score = std::max(characters.back().score, row[best]);
        } else if (best != previous && (best - 1 < dictionary.size() || best == spaceClass)) {
            characters.push_back({entry(best), t, t, row[best]});
        } else {
            previous = best;
            continue;
        }
        OcrCtcCharacter& current = characters.back();
        if (second > 0 && secondScore > current.alternativeScore && !entry(second).isEmpty()) {
            current.alternative = entry(second);
            current.alternativeScore = secondScore;
        }
        previous = best;
    }
    // Around punctuation, dashes and underscores, monospaced fonts leave gaps as wide as a word's;
    // an unsure space is kept only between two Latin letters or digits.
    auto word = [](const QString& text, bool last) {
        if (text.isEmpty())
            return false;
        const QChar c = last ? text.back() : text.front();
        return c.isLetterOrNumber() && !isCjk(c);
    };
    std::vector<OcrCtcCharacter> kept;
    kept.reserve(characters.size());
    for (size_t i = 0; i < characters.size(); ++i) {
        if (!characters[i].soft
            || (i > 0 && i + 1 < characters.size() && word(characters[i - 1].text, true)
                && word(characters[i + 1].text, false)))
            kept.push_back(characters[i]);
    }
    return kept;
}

std::vector<OcrCtcCharacter> ocrCtcOutvotedCharacters(const float* logits, int steps, int classes,
                                                      const QList<QString>& dictionary)
{
    std::vector<OcrCtcCharacter> found;
    if (!logits || steps < 1 || classes < 2)
        return found;
    const int spaceClass = spaceClassOf(classes, dictionary);
    // Each class scores for the ASCII glyph it is drawn as: a lone zero's share goes to 0, θ, ⊙, ○.
    std::vector<QChar> asciiOf(static_cast<size_t>(classes));
    for (int k = 1; k < classes && k - 1 < dictionary.size(); ++k) {
        const QString& text = dictionary.at(k - 1);
        if (k == spaceClass || text.size() != 1)
            continue;
        const QChar c = text.at(0);
        const ushort u = c.unicode();
        QChar ascii = u > 0x20 && u < 0x7F ? c : asciiPunctuation(c);
        if (ascii.isNull())
            ascii = asciiLetterOrDigit(c);
        if (ascii.isNull() && (zeroLike(c) || u == 0x2299 || u == 0x25CB || u == 0x25EF))
            ascii = QLatin1Char('0');
        if (!ascii.isNull() && ascii != QLatin1Char(' '))
            asciiOf[size_t(k)] = ascii;
    }
    bool inRun = false;
    for (int t = 0; t < steps; ++t) {
        const float* row = logits + size_t(t) * size_t(classes);
        const bool blankFirst = std::all_of(row + 1, row + classes, [&row](float score) { return score <= row[0]; });
        std::map<QChar, float> shares;
        float glyphs = 0.0f;
        for (int k = 1; blankFirst && k < classes; ++k) {
            if (asciiOf[size_t(k)].isNull())
                continue;
            shares[asciiOf[size_t(k)]] += row[k];
            glyphs += row[k];
        }
        if (!blankFirst || glyphs < kOcrOutvotedShare) {
            inRun = false;
            continue;
        }
        auto best = shares.begin();
        for (auto it = shares.begin(); it != shares.end(); ++it) {
            if (it->second > best->second)
                best = it;
        }
        // Glyphs drawn alike share the step; one of them must hold most of it.
        if (2.0f * best->second < glyphs) {
            inRun = false;
            continue;
        }
        if (inRun && best->second <= found.back().score)
            continue;
        const OcrCtcCharacter c{QString(best->first), t, t, best->second};
        if (inRun)
            found.back() = c;
        else
            found.push_back(c);
        inRun = true;
    }
    return found;
}

float ocrCtcConfidence(const std::vector<OcrCtcCharacter>& characters)
{
    double sum = 0.0;
    int counted = 0;
    for (const OcrCtcCharacter& c : characters) {
        if (!c.soft) {
            sum += double(c.score);
            ++counted;
        }
    }
    return counted ? float(sum / double(counted)) : 0.0f;
}

QString ocrCtcGreedyDecode(const float* logits, int steps, int classes, const QList<QString>& dictionary,
                           float* confidence)
{
    QString text;
    const std::vector<OcrCtcCharacter> characters = ocrCtcGreedyCharacters(logits, steps, classes, dictionary);
    for (const OcrCtcCharacter& c : characters)
        text += c.text;
    if (confidence)
        *confidence = ocrCtcConfidence(characters);
    return text;
}

QString ocrJoinCharacters(const std::vector<OcrCtcCharacter>& characters, const OcrInkProfile& ink, int cropCols,
                          int steps, int inputWidth, int cropInputWidth, bool bitmap)
{
    // Full-width marks are put right first, by their neighbours, so that the gaps below see the
    // marks the text will show.
    QString raw;
    for (const OcrCtcCharacter& c : characters)
        raw += c.text;
    const QString normalised = ocrNormalizePunctuation(raw);
    std::vector<QString> texts;
    texts.reserve(characters.size());
    qsizetype at = 0;
    for (const OcrCtcCharacter& c : characters) {
        texts.push_back(normalised.mid(at, c.text.size()));
        at += c.text.size();
    }

    const bool measurable = ink.inkHeight > 0 && int(ink.inkColumns.size()) == cropCols && cropCols > 0 && steps > 0
        && inputWidth > 0 && cropInputWidth > 0;
    // The crop column under the middle of a character's steps.
    auto column = [&](const OcrCtcCharacter& c) {
        const double inputX = (double(c.firstStep + c.lastStep) / 2.0 + 0.5) * double(inputWidth) / double(steps);
        return int(std::clamp(inputX * double(cropCols) / double(cropInputWidth), 0.0, double(cropCols - 1)));
    };
    // The widest run of blank columns between the middles of two characters.
    auto gap = [&](const OcrCtcCharacter& a, const OcrCtcCharacter& b) {
        int longest = 0;
        int run = 0;
        for (int x = column(a); x <= column(b); ++x) {
            run = ink.inkColumns[size_t(x)] ? 0 : run + 1;
            longest = std::max(longest, run);
        }
        return double(longest) / double(ink.inkHeight);
    };

    // A space the model reads inside a number ("918, 004,377", "2. 468. 013", "1. 09") or a name
    // ("app. py"): after a stop or comma between digits, or a stop between letters or digits,
    // where the ink shows no more blank than the half cell a bitmap font leaves beside the mark;
    // a space there takes a whole cell more.
    auto digitAt = [&](size_t k) { return k < texts.size() && texts[k].size() == 1 && texts[k].at(0).isDigit(); };
    auto wordAt = [&](size_t k) { return k < texts.size() && texts[k].size() == 1 && texts[k].at(0).isLetterOrNumber(); };
    auto spaceInName = [&](size_t i) {
        if (!bitmap || !measurable || texts[i] != QLatin1String(" ") || i < 2)
            return false;
        const bool inNumber = digitAt(i - 2) && digitAt(i + 1)
            && (texts[i - 1] == QLatin1String(",") || texts[i - 1] == QLatin1String("."));
        const bool inName = wordAt(i - 2) && wordAt(i + 1) && texts[i - 1] == QLatin1String(".");
        return (inNumber || inName) && gap(characters[i - 1], characters[i + 1]) < kLatinGap;
    };

    QString text;
    for (size_t i = 0; i < characters.size(); ++i) {
        const QString& current = texts[i];
        if (spaceInName(i))
            continue;
        if (i > 0 && measurable && !current.isEmpty() && !texts[i - 1].isEmpty() && !text.back().isSpace()
            && !current.at(0).isSpace()) {
            // A comma between digits groups a number ("1,653,173"); a monospaced font leaves
            // half a cell blank after it, less than a word's gap ("1, 2").
            const bool grouping = texts[i - 1] == QLatin1String(",") && i > 1 && !texts[i - 2].isEmpty()
                && texts[i - 2].back().isDigit() && current.at(0).isDigit();
            const double threshold = grouping ? kLatinGap : spaceGapThreshold(texts[i - 1].back(), current.at(0), bitmap);
            if (threshold > 0.0 && gap(characters[i - 1], characters[i]) >= threshold)
                text += QLatin1Char(' ');
        }
        text += current;
    }
    return text;
}

QList<QString> ocrSplitCharacterPayload(const QString& payload)
{
    QList<QString> entries;
    if (!payload.contains(QLatin1Char('\n'))) {
        for (const QChar unit : payload) {
            if (unit != QChar(0))
                entries.append(QString(unit));
        }
        return entries;
    }
    const QStringList parts = payload.split(QLatin1Char('\n'));
    for (QString part : parts) {
        part.remove(QLatin1Char('\r'));
        if (!part.isEmpty())
            entries.append(part);
    }
    return entries;
}

QList<QString> ocrReadDictFile(const QString& path)
{
    QList<QString> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entries;
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine());
        line.remove(QLatin1Char('\r'));
        if (line.endsWith(QLatin1Char('\n')))
            line.chop(1);
        if (!line.isEmpty())
            entries.append(line);
    }
    return entries;
}
