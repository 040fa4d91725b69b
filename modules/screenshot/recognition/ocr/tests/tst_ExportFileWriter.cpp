#include "ExportFileWriter.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

class tst_ExportFileWriter : public QObject
{
    Q_OBJECT

private slots:
    void replacesTheTargetWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("out.txt");
        QVERIFY(ExportFileWriter::write(path, "old contents that are longer"));
        QVERIFY(ExportFileWriter::write(path, "new"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("new"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.txt"});
    }

    void failedFillKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("out.xlsx");
        QVERIFY(ExportFileWriter::write(path, "kept"));
        QVERIFY(!ExportFileWriter::writeWith(path, [](const QString&) { return false; }));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("kept"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.xlsx"});
    }

    void unwritablePlacesFail_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing folder") << "/nonexistent-folder/out.txt";
        QTest::newRow("empty") << "";
        QTest::newRow("a folder") << QDir::tempPath();
    }
    void unwritablePlacesFail()
    {
        QFETCH(QString, path);
        QVERIFY(!ExportFileWriter::write(path, "x"));
    }

    // A device is written in place: a rename over it would replace the device node. Reached here
    // through a link in a private folder, so a regression replaces only the link.
    void deviceIsWrittenInPlace()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath("null");
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), link));
        QVERIFY(ExportFileWriter::write(link, "x"));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System), QStringList{"null"});
    }
};

QTEST_MAIN(tst_ExportFileWriter)
#include "tst_ExportFileWriter.moc"
