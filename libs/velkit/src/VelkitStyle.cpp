#include "velkit/VelkitStyle.h"

#include "velkit/UiLanguage.h"

#include <algorithm>

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QTextStream>
#include <QWidget>

const QString& velkitStyleSheet()
{
    static const QString sheet = [] {
        QFile file(QStringLiteral(":/style.qss"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            qWarning() << "[Velkit] failed to open stylesheet" << file.errorString();
            return QString();
        }
        QTextStream stream(&file);
        stream.setEncoding(QStringConverter::Utf8);
        return stream.readAll();
    }();
    return sheet;
}

const QString& velkitCaptureStyleSheet()
{
    static const QString part = [] {
        const QString& whole = velkitStyleSheet();
        // Sections open with a banner comment whose second line is "   N. Title".
        const auto sectionStart = [&whole](const char* number) {
            const qsizetype title = whole.indexOf(QLatin1String("\n   ") + QLatin1String(number) + QLatin1String(". "));
            return title < 0 ? title : whole.lastIndexOf(QLatin1String("/*"), title);
        };
        const qsizetype begin = sectionStart("2");
        const qsizetype end = sectionStart("7");
        if (begin < 0 || end <= begin) {
            qWarning() << "[Velkit] capture sections of the stylesheet not found; the whole sheet serves";
            return whole;
        }
        return whole.mid(begin, end - begin);
    }();
    return part;
}

void applyVelkitStyleSheet(QWidget* widget)
{
    if (!widget) {
        qWarning() << "[Velkit] applyVelkitStyleSheet aborted: widget is null";
        return;
    }
    widget->setStyleSheet(velkitStyleSheet());
}

namespace {

// Families for Chinese, Japanese and Korean text with a real bold face, in the order in which
// the UI language wants its glyph shapes. The system's own fallback may be a face without bold
// (WenQuanYi Micro Hei), which Qt emboldens only from weight 700: the 600 of navigation entries,
// titles and buttons would read as regular.
QStringList cjkFamiliesFor(const QString& language)
{
    static const QStringList noto = {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK TC"),
                                     QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans CJK KR")};
    QStringList order = noto;
    const QString first = language == QLatin1String("zh_TW") ? noto.at(1)
                          : language == QLatin1String("ja")  ? noto.at(2)
                          : language == QLatin1String("ko")  ? noto.at(3)
                                                             : noto.at(0);
    order.removeAll(first);
    order.prepend(first);
    QStringList usable;
    for (const QString& family : std::as_const(order)) {
        const QStringList styles = QFontDatabase::styles(family);
        const bool hasBold = std::any_of(styles.cbegin(), styles.cend(), [&family](const QString& style) {
            return QFontDatabase::weight(family, style) >= QFont::DemiBold;
        });
        if (hasBold)
            usable << family;
    }
    return usable;
}

} // namespace

QString defaultUiFontFamily()
{
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().trimmed();
    if (!system.isEmpty())
        return system;
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        const QString appFamily = QApplication::font().family().trimmed();
        if (!appFamily.isEmpty())
            return appFamily;
    }
    return QStringLiteral("sans-serif");
}

void applyDefaultUiApplicationFont(QApplication* app)
{
    if (!app) {
        qWarning() << "[Velkit] applyDefaultUiApplicationFont aborted: app is null";
        return;
    }
    QFont font = QApplication::font();
    const QString family = defaultUiFontFamily();
    if (!family.isEmpty())
        font.setFamily(family);
    QApplication::setFont(font);
    applyUiFontFallbacks(UiLanguage::currentUiLanguage());
    qInfo() << "[Velkit] application UI font family =" << QApplication::font().family();
}

void applyUiFontFallbacks(const QString& language)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    const QString family = defaultUiFontFamily();
    // A generic name ("Sans Serif") is no family of its own: its first substitute would set the
    // Latin text too. The face it stands for now keeps doing that, the CJK faces follow it.
    static const QString latinFace = QFontInfo(QFont(family)).family();
    QStringList substitutes = cjkFamiliesFor(language);
    if (substitutes.isEmpty())
        return;
    if (!latinFace.isEmpty() && latinFace.compare(family, Qt::CaseInsensitive) != 0)
        substitutes.prepend(latinFace);
    QFont::removeSubstitutions(family);
    QFont::insertSubstitutions(family, substitutes);
}
