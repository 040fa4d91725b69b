/*
 * Checks DynamicLibrary on Qt's own core library, which is loaded in any Qt program, and on a path
 * that does not exist.
 */
#include "platform/DynamicLibrary.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>

class tst_DynamicLibrary : public QObject
{
    Q_OBJECT
private slots:
    void findsTheLibraryOfALoadedSymbolAndResolves()
    {
        // applicationDirPath is static, so its address is a plain function address that lies
        // inside the core library.
        const QString core = DynamicLibrary::pathOfLoadedAddress(
            reinterpret_cast<const void*>(&QCoreApplication::applicationDirPath));
        QVERIFY2(QFileInfo(core).fileName().startsWith("libQt6Core.so"), qPrintable(core));
        QVERIFY(DynamicLibrary::isLoaded(core));

        const DynamicLibrary::LoadResult again = DynamicLibrary::load(core);
        QVERIFY(again);
        // Loading by the path just found has to recognise the library in memory.
        QVERIFY(again.alreadyLoaded);
        QVERIFY(DynamicLibrary::resolve(again.handle, "qVersion"));
        QVERIFY(!DynamicLibrary::resolve(again.handle, "no_such_symbol_here"));
        // The two paths may differ by a symbolic link, so the resolved files are compared.
        QCOMPARE(QFileInfo(DynamicLibrary::pathOf(again.handle)).canonicalFilePath(),
                 QFileInfo(core).canonicalFilePath());
        QVERIFY(DynamicLibrary::pathOf(nullptr).isEmpty());
    }

    void missingFileReportsTheLoadersReason()
    {
        const DynamicLibrary::LoadResult result = DynamicLibrary::load("/nonexistent/libnothing.so");
        QVERIFY(!result);
        // The message has to name the file that could not be loaded.
        QVERIFY(result.error.contains("libnothing.so"));
        QVERIFY(!DynamicLibrary::isLoaded("/nonexistent/libnothing.so"));
    }
};

QTEST_GUILESS_MAIN(tst_DynamicLibrary)
#include "tst_DynamicLibrary.moc"
