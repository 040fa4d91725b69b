/*
 * Checks that an environment variable, with its path tidied, replaces the default OCR folder
 * beside the program, and that it is read again on each call. The variable belongs to the whole
 * process, so it is unset between tests.
 */
#include "OcrRuntimeRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class tst_OcrRuntimeRoot : public QObject
{
    Q_OBJECT

    static QString besideProgram() { return QDir(QCoreApplication::applicationDirPath()).filePath("ocr"); }

private slots:
    // Qt Test runs this after each test function and data row, failed ones included.
    void cleanup() { qunsetenv("OPALYN_OCR_ROOT"); }

    void environmentReplacesTheRoot_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("root");
        QTemporaryDir dir;
        // The temporary folder is deleted when this function returns, before the rows run, so the
        // path is tidied as text and need not exist.
        QTest::newRow("parent step removed") << (dir.path() + "/models/../runtime").toUtf8() << dir.path() + "/runtime";
        QTest::newRow("relative stays relative") << QByteArray("some/./where/") << QStringLiteral("some/where");
        QTest::newRow("UTF-8 path") << QString::fromUtf8("/opt/文字/ocr").toUtf8() << QString::fromUtf8("/opt/文字/ocr");
    }

    void environmentReplacesTheRoot()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, root);
        qputenv("OPALYN_OCR_ROOT", value);
        QCOMPARE(ocrRuntimeRoot(), root);
    }

    void emptyOrUnsetMeansTheFolderBesideTheProgram()
    {
        qputenv("OPALYN_OCR_ROOT", QByteArray());
        QCOMPARE(ocrRuntimeRoot(), besideProgram());
        qunsetenv("OPALYN_OCR_ROOT");
        QCOMPARE(ocrRuntimeRoot(), besideProgram());
    }

    void readAfreshOnEveryCall()
    {
        QTemporaryDir first;
        QTemporaryDir second;
        qputenv("OPALYN_OCR_ROOT", first.path().toUtf8());
        QCOMPARE(ocrRuntimeRoot(), first.path());
        qputenv("OPALYN_OCR_ROOT", second.path().toUtf8());
        QCOMPARE(ocrRuntimeRoot(), second.path());
    }
};

QTEST_GUILESS_MAIN(tst_OcrRuntimeRoot)
#include "tst_OcrRuntimeRoot.moc"
