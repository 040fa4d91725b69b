#include "platform/SettingsFile.h"

#include "support/OddFileNode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// What the program stores: plain values, a group, an array, a list, a byte array.
void storeSample(QSettings& settings)
{
    settings.setValue("settings/language", "de");
    settings.setValue("settings/autoUpgrade", true);
    settings.beginGroup("customCapture");
    settings.setValue("width", 640);
    settings.endGroup();
    settings.beginWriteArray("shortcutActions/items", 2);
    for (int i = 0; i < 2; ++i) {
        settings.setArrayIndex(i);
        settings.setValue("shortcut", QStringLiteral("Alt+%1").arg(i));
    }
    settings.endArray();
    settings.setValue("account/emails", QStringList{"a@example.org", "b@example.org"});
    settings.setValue("camera/deviceId", QByteArray("\x01video0", 7));
    settings.remove("settings/obsolete");
}

} // namespace

// Settings read and written through SettingsFile are the files QSettings reads and writes,
// except that nothing at the name but a plain file is ever opened or replaced.
class tst_SettingsFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }

    // A file refused for what it is reads as empty, at once, and stays as it was when the
    // caller stores something: the change is lost and said so.
    void refusedFileReadsAsDefaultsAndStays_data()
    {
        QTest::addColumn<int>("kind");
        for (const OddFileNode::Kind kind : OddFileNode::kinds())
            QTest::newRow(qPrintable(OddFileNode::name(kind))) << int(kind);
    }

    void refusedFileReadsAsDefaultsAndStays()
    {
        QFETCH(int, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath("config/appupdate.ini");
        QVERIFY(OddFileNode::plant(OddFileNode::Kind(kind), path));
        struct stat before;
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &before), 0);
        {
            SettingsFile settings(path);
            QVERIFY(settings.refusal() != UserFileReader::Refusal::None);
            QCOMPARE(settings.value("daily/lastCheckDate", "never").toString(), QStringLiteral("never"));
            QVERIFY(settings.allKeys().isEmpty());
            settings.setValue("daily/lastCheckDate", "2026-12-16");
            settings.sync();
            QCOMPARE(settings.status(), QSettings::AccessError);
            QCOMPARE(settings.fileName(), path);
        }
        struct stat after;
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_size, before.st_size);
    }

    // Written as QSettings writes, byte for byte, and read back by QSettings; a file only read
    // is not rewritten.
    void writesTheFileQSettingsWrites_data()
    {
        QTest::addColumn<QByteArray>("existing");
        QTest::newRow("new file") << QByteArray();
        QTest::newRow("file with other keys")
            << QByteArray("[settings]\nobsolete=1\ntheme=dark\n\n[account]\ntoken=abc\n");
    }

    void writesTheFileQSettingsWrites()
    {
        QFETCH(QByteArray, existing);
        QTemporaryDir dir;
        const QString ours = dir.filePath("ours/config/screenshot.ini");
        const QString qts = dir.filePath("qts/config/screenshot.ini");
        if (!existing.isEmpty()) {
            for (const QString& path : {ours, qts}) {
                QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(existing);
            }
        }
        {
            SettingsFile settings(ours);
            storeSample(settings);
        }
        {
            QSettings settings(qts, QSettings::IniFormat);
            storeSample(settings);
        }
        QCOMPARE(contents(ours), contents(qts));

        const QSettings back(ours, QSettings::IniFormat);
        QCOMPARE(back.value("customCapture/width").toInt(), 640);
        QCOMPARE(back.value("camera/deviceId").toByteArray(), QByteArray("\x01video0", 7));

        // A hand-written file keeps its comment as long as nothing is stored.
        QFile file(ours);
        QVERIFY(file.open(QIODevice::Append));
        file.write("; kept\n");
        file.close();
        const QByteArray handWritten = contents(ours);
        {
            const SettingsFile settings(ours);
            QCOMPARE(settings.value("settings/language").toString(), QStringLiteral("de"));
        }
        QCOMPARE(contents(ours), handWritten);
    }

    // Another program (the installer) stores keys while the program holds the file: each keeps
    // what the other stored, and the object shows both afterwards.
    void keepsWhatAnotherProgramStoredMeanwhile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("screenshot.ini");
        {
            QSettings seed(path, QSettings::IniFormat);
            seed.setValue("settings/language", "en");
            seed.setValue("settings/obsolete", 1);
        }
        SettingsFile ours(path);
        ours.setValue("settings/language", "fr");
        ours.remove("settings/obsolete");
        {
            QSettings installer(path, QSettings::IniFormat);
            installer.setValue("settings/autoUpgrade", true);
            installer.setValue("settings/language", "de");
        }
        ours.sync();
        QCOMPARE(ours.status(), QSettings::NoError);
        QCOMPARE(ours.value("settings/autoUpgrade").toBool(), true);

        const QSettings back(path, QSettings::IniFormat);
        QCOMPARE(back.value("settings/language").toString(), QStringLiteral("fr"));
        QCOMPARE(back.value("settings/autoUpgrade").toBool(), true);
        QVERIFY(!back.contains("settings/obsolete"));
    }

    // Objects on one file in one process see what the others stored before it is written out,
    // as QSettings objects do.
    void objectsOnOneFileShareWhatTheyStore()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("screenshot.ini");
        SettingsFile first(path);
        first.setValue("customCapture/width", 640);
        {
            const SettingsFile second(path);
            QCOMPARE(second.value("customCapture/width").toInt(), 640);
        }
        first.setValue("customCapture/height", 480);
        first.sync();
        const QSettings back(path, QSettings::IniFormat);
        QCOMPARE(back.value("customCapture/width").toInt(), 640);
        QCOMPARE(back.value("customCapture/height").toInt(), 480);
    }

    // A settings file kept elsewhere and linked in stays a link, its file updated.
    void writesThroughALink()
    {
        QTemporaryDir dir;
        const QString kept = dir.filePath("dotfiles/screenshot.ini");
        QVERIFY(QDir().mkpath(QFileInfo(kept).absolutePath()));
        {
            QSettings seed(kept, QSettings::IniFormat);
            seed.setValue("settings/language", "en");
        }
        const QString path = dir.filePath("config/screenshot.ini");
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(QFile::link(kept, path));
        {
            SettingsFile settings(path);
            QCOMPARE(settings.value("settings/language").toString(), QStringLiteral("en"));
            settings.setValue("settings/language", "ja");
        }
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(QSettings(kept, QSettings::IniFormat).value("settings/language").toString(), QStringLiteral("ja"));
    }

    // The recorder's preferences stay in the file QSettings keeps them in for the user.
    void userScopePathIsQSettingsOwn()
    {
        const QSettings qts(QSettings::IniFormat, QSettings::UserScope, "Opalyn", "ScreenRecorder");
        QCOMPARE(SettingsFile::userScopePath("Opalyn", "ScreenRecorder"), qts.fileName());
    }
};

QTEST_GUILESS_MAIN(tst_SettingsFile)
#include "tst_SettingsFile.moc"
