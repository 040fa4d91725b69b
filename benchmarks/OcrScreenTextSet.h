#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

// Screen-like pictures of text drawn in code with the installed fonts (DejaVu for Latin,
// WenQuanYi Micro Hei for Chinese), each with the text it shows: UI labels, menus, dialogs,
// prose, code, terminals (also drawn without anti-aliasing, as bitmap fonts look), tables, forms
// and chats, in English and Chinese, light and dark, 12 to 28 px. The same set comes out on
// every run.
struct OcrScreenTextSample {
    QString name;     // e.g. "menus-en-dark-16px"
    QString kind;     // "labels", "menus", ...
    QString language; // "en" or "zh"
    bool dark = false;
    int pixelSize = 0;
    QImage image;
    QStringList rows; // the visible text row by row, in reading order; items of one row joined by a space
};

class OcrScreenTextSet
{
public:
    // Every kind in both languages, three variants each (light, dark, light), sizes cycling
    // through 12..28 px.
    static QList<OcrScreenTextSample> build();

    static QStringList kinds();
};
