/*
 * Checks that an INI file can stand in for the registry: values set for the current user come back
 * through a new store on the same file, and a second file supplies the machine hive, which can be
 * read but not changed. The constructor takes the user's file first and the machine's second; an
 * empty second path is given where that hive plays no part. Each test has file names of its own in
 * one temporary folder, so no test depends on what another stored.
 */
#include "linux/IniRegistryStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kUninstall = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\lmScreen");
using Hive = RegistryStore::Hive;
} // namespace

class tst_IniRegistryStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void valuesSurviveANewStoreOnTheSameFile()
    {
        // Neither user nor opalyn exists in the fresh temporary folder, so the round trip works
        // only if the store makes them.
        const QString file = m_dir.filePath("user/opalyn/registry.ini");
        {
            // The writer is gone before the reader is built, so the values can't come from the
            // writer object itself.
            IniRegistryStore writer(file, QString());
            QVERIFY(writer.setValue(Hive::CurrentUser, kUninstall, "InstallLocation", "/opt/LMScreen"));
            QVERIFY(writer.setValue(Hive::CurrentUser, kUninstall, "EstimatedSize", 1234));
        }
        IniRegistryStore reader(file, QString());
        QCOMPARE(reader.value(Hive::CurrentUser, kUninstall, "InstallLocation").toString(), QString("/opt/LMScreen"));
        // toInt() takes a number that comes back as text as well as one that comes back as an int.
        QCOMPARE(reader.value(Hive::CurrentUser, kUninstall, "EstimatedSize").toInt(), 1234);
        // Either separator names the same key.
        QCOMPARE(reader.value(Hive::CurrentUser, "Software/Microsoft/Windows/CurrentVersion/Uninstall/lmScreen/",
                              "InstallLocation").toString(),
                 QString("/opt/LMScreen"));
        // An unset name and a hive without a file both give an invalid QVariant, which differs
        // from a stored empty string.
        QVERIFY(!reader.value(Hive::CurrentUser, kUninstall, "DisplayName").isValid());
        QVERIFY(!reader.value(Hive::LocalMachine, kUninstall, "InstallLocation").isValid());
    }

    void removingAKeyTakesItsValuesAndLeavesSiblings()
    {
        const QString file = m_dir.filePath("remove.ini");
        IniRegistryStore store(file, QString());
        // Shares its path with kUninstall up to CurrentVersion, so a removal that cut one level
        // too high would take this value too.
        const QString run = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
        QVERIFY(store.setValue(Hive::CurrentUser, kUninstall, "InstallLocation", "/x"));
        QVERIFY(store.setValue(Hive::CurrentUser, run, "LMScreen", "/x/LMScreen"));

        QVERIFY(store.removeKey(Hive::CurrentUser, kUninstall));
        QVERIFY(!store.value(Hive::CurrentUser, kUninstall, "InstallLocation").isValid());
        QCOMPARE(store.value(Hive::CurrentUser, run, "LMScreen").toString(), QString("/x/LMScreen"));

        QVERIFY(store.removeValue(Hive::CurrentUser, run, "LMScreen"));
        QVERIFY(!store.value(Hive::CurrentUser, run, "LMScreen").isValid());
    }

    void machineHiveIsReadOnly()
    {
        const QString machine = m_dir.filePath("machine.ini");
        {
            // The block closes the file, which puts the text on disk before the store reads it.
            QFile file(machine);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The first part of the key is the section; the rest, joined by backslashes, ends in
            // the value's name.
            file.write("[Software]\nMicrosoft\\Windows\\CurrentVersion\\Uninstall\\lmScreen\\InstallLocation=/opt/sys\n");
        }
        IniRegistryStore store(m_dir.filePath("user2.ini"), machine);
        QCOMPARE(store.value(Hive::LocalMachine, kUninstall, "InstallLocation").toString(), QString("/opt/sys"));
        // A refused change is reported as false, and the last read proves that the value stayed.
        QVERIFY(!store.setValue(Hive::LocalMachine, kUninstall, "InstallLocation", "/elsewhere"));
        QVERIFY(!store.removeKey(Hive::LocalMachine, kUninstall));
        QCOMPARE(store.value(Hive::LocalMachine, kUninstall, "InstallLocation").toString(), QString("/opt/sys"));
    }

    void missingFileReadsAsEmpty()
    {
        IniRegistryStore store(m_dir.filePath("none/registry.ini"), m_dir.filePath("none/machine.ini"));
        QVERIFY(!store.value(Hive::CurrentUser, kUninstall, "InstallLocation").isValid());
        QVERIFY(!store.value(Hive::LocalMachine, kUninstall, "InstallLocation").isValid());
    }
};

QTEST_GUILESS_MAIN(tst_IniRegistryStore)
#include "tst_IniRegistryStore.moc"
