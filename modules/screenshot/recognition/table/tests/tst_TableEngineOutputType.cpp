/*
 * Runs the table engine on a structure model with unusable output types and checks that
 * recognition ends in an error and an empty grid. The setup builds a resource folder and points
 * the engine at it before the engine is first asked for anything.
 */
#include "OcrTestRoot.h"
#include "TableEngine.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

// A table-structure model whose outputs hold half-precision numbers or bytes instead of floats
// (scripts/make-table-test-models.py, chosen by the build): the engine refuses them with its text
// for unreadable outputs and never reads them as floats.
class tst_TableEngineOutputType : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;

private slots:
    void initTestCase()
    {
        const QString installed = installedOcrRoot();
        LM_REQUIRE_OCR_ROOT(installed);
        QVERIFY(m_root.isValid());
        const QDir root(m_root.path());
        QVERIFY(root.mkpath(QStringLiteral("models")));
        // No text detection or recognition models are placed in this folder; the resources must
        // count as ready without them.
        QVERIFY(QFile::link(QDir(installed).filePath(QStringLiteral("libonnxruntime.so.1")),
                            root.filePath(QStringLiteral("libonnxruntime.so.1"))));
        QVERIFY(QFile::copy(QStringLiteral(LM_TABLE_TEST_MODEL), root.filePath(QStringLiteral("models/slanet-plus.onnx"))));
        QFile dictionary(root.filePath(QStringLiteral("models/table_structure_dict.txt")));
        QVERIFY(dictionary.open(QIODevice::WriteOnly));
        dictionary.write("<thead>\n</thead>\n<tbody>\n</tbody>\n<tr>\n</tr>\n<td></td>\n<td\n>\n</td>\n"
                         " colspan=\"2\"\n rowspan=\"2\"\n");
        // Closing flushes the buffered text, without which the engine could read an empty or
        // cut-off dictionary.
        dictionary.close();
        qputenv("OPALYN_OCR_ROOT", m_root.path().toUtf8());
        QVERIFY(TableEngine::instance()->resourcesReady());
    }

    void outputsAreRefused()
    {
        QImage image(600, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        // The test fails if this warning never comes, which ties the error below to the element
        // type.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[Screenshot\\] ONNX output refused: element type \\d+ is not float$"));
        const TableGrid grid = TableEngine::instance()->recognize(image);
        // The grid is ready because the resources loaded; the failure shows in the error text
        // alone.
        QVERIFY(grid.ready);
        QCOMPARE(grid.error, QString::fromUtf8("表格结构输出无效"));
        QCOMPARE(grid.rows, 0);
        QCOMPARE(grid.cols, 0);
        QVERIFY(grid.cells.isEmpty());
    }
};

QTEST_MAIN(tst_TableEngineOutputType)
#include "tst_TableEngineOutputType.moc"
