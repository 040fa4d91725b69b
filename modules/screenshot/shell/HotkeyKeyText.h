#pragma once

#include <QString>

// Hotkey texts: stored in Qt's portable form ("Ctrl+Alt+L"), whatever the UI language, and
// shown in the UI language's words ("Strg+Alt+L" in German).
class HotkeyKeyText
{
public:
    // The portable form of a stored text. Earlier versions stored the UI language's words;
    // those of every language the program speaks are read too. Empty when the text names no key.
    static QString portableFromStored(const QString& stored);
    // The portable text in the words of the current UI language.
    static QString displayText(const QString& portable);
    // True when the stored text is already exactly its portable form.
    static bool isPortable(const QString& stored);
};
