#pragma once

#include <QString>
#include <QStringList>
#include <QTest>

// The seven UI languages.
inline QStringList uiLanguages()
{
    return {QStringLiteral("zh_CN"), QStringLiteral("zh_TW"), QStringLiteral("en"), QStringLiteral("ja"),
            QStringLiteral("ko"),    QStringLiteral("fr"),    QStringLiteral("de")};
}

// The seven UI languages as the rows of a "language" column: every text a user reads is checked
// in each of them.
inline void addUiLanguageRows()
{
    QTest::addColumn<QString>("language");
    for (const QString& language : uiLanguages())
        QTest::newRow(qPrintable(language)) << language;
}
