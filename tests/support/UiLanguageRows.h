#pragma once

#include <QString>
#include <QTest>

// The seven UI languages as the rows of a "language" column: every text a user reads is checked
// in each of them.
inline void addUiLanguageRows()
{
    QTest::addColumn<QString>("language");
    for (const char* language : {"zh_CN", "zh_TW", "en", "ja", "ko", "fr", "de"})
        QTest::newRow(language) << QString::fromLatin1(language);
}
