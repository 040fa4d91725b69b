#include "velkit/VelkitStyle.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QFontDatabase>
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
    qInfo() << "[Velkit] application UI font family =" << QApplication::font().family();
}
