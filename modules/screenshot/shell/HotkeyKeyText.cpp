/*
 * Converts hotkey texts between the stored form, Qt's portable form and the text shown to the
 * user. A stored text is first read as portable; if that fails, the key words of each loaded Qt
 * translation are swapped for the portable ones until one reading parses. Display goes the other
 * way through Qt's native text, with the logo key's modifier shown as Super, a word that reading
 * accepts again.
 */
#include "HotkeyKeyText.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QStringList>
#include <QTranslator>

#include <memory>
#include <vector>

namespace {

// The languages whose Qt translations the UI library carries, besides English.
constexpr const char* kQtLanguages[] = {"zh_CN", "zh_TW", "ja", "ko", "fr", "de"};
// The words Qt translates in key texts that a hotkey can contain.
constexpr const char* kKeyWords[] = {"Ctrl", "Shift", "Alt", "Meta", "Num", "Print"};

// Qt marks a chord it can't read as Key_unknown rather than failing, so one such chord rejects the
// whole sequence and callers need to test only for an empty result.
QKeySequence parsePortable(const QString& text)
{
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    for (int i = 0; i < sequence.count(); ++i) {
        if (sequence[i].key() == Qt::Key_unknown)
            return {};
    }
    return sequence;
}

const std::vector<std::unique_ptr<QTranslator>>& qtTranslators()
{
    // Loaded on first use and kept for later calls. The translators are never installed in the
    // application, so they serve as word lists without changing the interface language; a language
    // whose file doesn't load is skipped.
    static const std::vector<std::unique_ptr<QTranslator>> translators = [] {
        std::vector<std::unique_ptr<QTranslator>> list;
        for (const char* language : kQtLanguages) {
            auto translator = std::make_unique<QTranslator>();
            if (translator->load(QStringLiteral(":/qtbase/qtbase_%1.qm").arg(QLatin1String(language))))
                list.push_back(std::move(translator));
        }
        return list;
    }();
    return translators;
}

// Replaces one language's words by Qt's portable ones, chord by chord.
QString toPortableWords(const QString& text, const QTranslator& translator)
{
    QStringList chords = text.split(QLatin1Char(','));
    for (QString& chord : chords) {
        QStringList parts = chord.split(QLatin1Char('+'));
        for (QString& part : parts) {
            const QString word = part.trimmed();
            for (const char* english : kKeyWords) {
                const QString translated = translator.translate("QShortcut", english);
                // A missing translation comes back empty. Without the first test it would match
                // the empty parts that splitting "Ctrl++" produces and turn the plus key into a
                // word.
                if (!translated.isEmpty() && word.compare(translated, Qt::CaseInsensitive) == 0) {
                    part = QLatin1String(english);
                    break;
                }
            }
        }
        chord = parts.join(QLatin1Char('+'));
    }
    return chords.join(QLatin1Char(','));
}

// The word a field shows for the Meta modifier, read back as Qt's.
QString superAsMeta(const QString& text)
{
    QStringList parts = text.split(QLatin1Char('+'));
    for (QString& part : parts) {
        if (part.trimmed().compare(QLatin1String("Super"), Qt::CaseInsensitive) == 0)
            part = QStringLiteral("Meta");
    }
    return parts.join(QLatin1Char('+'));
}

} // namespace

QString HotkeyKeyText::portableFromStored(const QString& stored)
{
    const QString text = superAsMeta(stored.trimmed());
    if (text.isEmpty())
        return {};
    QKeySequence sequence = parsePortable(text);
    for (const auto& translator : qtTranslators()) {
        // The first language that parses wins. With the German words, "Strg+Umschalt+A" becomes
        // "Ctrl+Shift+A"; if none fits, the sequence stays empty and so does the returned text.
        if (!sequence.isEmpty())
            break;
        sequence = parsePortable(toPortableWords(text, *translator));
    }
    return sequence.toString(QKeySequence::PortableText);
}

QString HotkeyKeyText::displayText(const QString& portable)
{
    const QString native =
        QKeySequence::fromString(portable, QKeySequence::PortableText).toString(QKeySequence::NativeText);
    // Qt names the logo key's modifier Meta; Linux desktops, and our hints, call it Super.
    const QString meta = QCoreApplication::translate("QShortcut", "Meta");
    QStringList parts = native.split(QLatin1Char('+'));
    for (QString& part : parts) {
        // Compares whole parts, so a key name that merely contains the word is left alone;
        // replacing inside the part keeps any spaces around it.
        if (part.trimmed() == meta)
            part.replace(meta, QStringLiteral("Super"));
    }
    return parts.join(QLatin1Char('+'));
}

bool HotkeyKeyText::isPortable(const QString& stored)
{
    // Holds only for text that conversion leaves unchanged: "Meta+A" passes, while "Super+A" and
    // "ctrl+a" don't, as they come back as "Meta+A" and "Ctrl+A".
    return !stored.isEmpty() && portableFromStored(stored) == stored;
}
