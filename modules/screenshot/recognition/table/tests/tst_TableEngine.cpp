#include "OcrTestRoot.h"
#include "TableEngine.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

// The table engine with the real runtime and OCR models and a small stand-in for the structure
// model (scripts/make-table-test-models.py, chosen by the build): it always answers with a table of
// 2 rows and 3 columns laid out on a 600 x 200 image, the first cell spanning two columns. The steps run in order, each
// adding what the engine lacked in the one before.
namespace {

const QString kNotReady = QString::fromUtf8("表格识别资源未就绪");

// The token dictionary the stand-in model's class indices follow ("sos" and "eos" are added).
const char* const kDictionary[] = {"<thead>", "</thead>", "<tbody>", "</tbody>", "<tr>", "</tr>",
                                   "<td></td>", "<td", ">", "</td>", " colspan=\"2\"", " rowspan=\"2\""};

struct DrawnCell {
    QRect rect;
    QString text;
};

QImage drawTable(const QList<DrawnCell>& cells)
{
    QImage image(600, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (const DrawnCell& cell : cells)
        painter.drawText(cell.rect, Qt::AlignCenter, cell.text);
    return image;
}

bool writeLines(const QString& path, const QStringList& lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Carriage returns and blank lines are dropped when the dictionary is read.
    file.write(lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n\r\n");
    return true;
}

} // namespace

class tst_TableEngine : public QObject
{
    Q_OBJECT

    QString m_installed;
    QTemporaryDir m_root;
    QTemporaryDir m_empty;

    QString models() const { return QDir(m_root.path()).filePath(QStringLiteral("models")); }

    static void verifyNotReady(const QString& error)
    {
        const TableGrid grid = TableEngine::instance()->recognize(drawTable({}));
        QVERIFY(!grid.ready);
        QCOMPARE(grid.error, error);
        QCOMPARE(grid.rows, 0);
        QCOMPARE(grid.cols, 0);
        QVERIFY(grid.cells.isEmpty());
        QVERIFY(!TableEngine::instance()->resourcesReady());
        QCOMPARE(TableEngine::instance()->resourceError(), error);
    }

private slots:
    void initTestCase()
    {
        m_installed = installedOcrRoot();
        LM_REQUIRE_OCR_ROOT(m_installed);
        QVERIFY(m_root.isValid() && m_empty.isValid());
        QVERIFY(QDir(m_root.path()).mkdir(QStringLiteral("models")));
    }

    void withoutTheRuntimeNothingLoads()
    {
        qputenv("OPALYN_OCR_ROOT", m_empty.path().toUtf8());
        QCOMPARE(tableModelsDir(), QDir(m_empty.path()).filePath(QStringLiteral("models")));
        verifyNotReady(QString::fromUtf8("无法加载 ONNX Runtime"));
    }

    void withoutTheModelResourcesAreNotReady()
    {
        const QDir installed(m_installed);
        QVERIFY(QFile::link(installed.filePath(QStringLiteral("libonnxruntime.so.1")),
                            QDir(m_root.path()).filePath(QStringLiteral("libonnxruntime.so.1"))));
        for (const char* name : {"PP-OCRv6_det_small.onnx", "PP-OCRv6_rec_small.onnx", "ppocrv6_small_dict.txt"}) {
            const QString file = QString::fromLatin1(name);
            QVERIFY(QFile::link(installed.filePath(QStringLiteral("models/") + file), QDir(models()).filePath(file)));
        }
        qputenv("OPALYN_OCR_ROOT", m_root.path().toUtf8());
        verifyNotReady(kNotReady);
    }

    void shortDictionaryIsNotReady()
    {
        QVERIFY(QFile::copy(QStringLiteral(LM_TABLE_TEST_MODEL),
                            QDir(models()).filePath(QStringLiteral("slanet-plus.onnx"))));
        // Five tokens are seven with "sos" and "eos": one short.
        QVERIFY(writeLines(QDir(models()).filePath(QStringLiteral("table_structure_dict.txt")),
                           {"<tr>", "</tr>", "<td></td>", "<td", ">"}));
        verifyNotReady(kNotReady);
    }

    void recognisesTheGridAndFillsItsCells()
    {
        QStringList dictionary;
        for (const char* token : kDictionary)
            dictionary << QString::fromUtf8(token);
        QVERIFY(writeLines(QDir(models()).filePath(QStringLiteral("table_structure_dict.txt")), dictionary));
        QVERIFY(TableEngine::instance()->resourcesReady());

        const TableGrid grid = TableEngine::instance()->recognize(drawTable({{QRect(0, 0, 400, 100), "Hello"},
                                                                             {QRect(400, 0, 200, 100), "Total"},
                                                                             {QRect(0, 100, 200, 100), "Alpha"},
                                                                             {QRect(200, 100, 200, 100), "Beta"},
                                                                             {QRect(400, 100, 200, 100), "Gamma"}}));
        QVERIFY(grid.ready);
        QVERIFY2(grid.error.isEmpty(), qPrintable(grid.error));
        QCOMPARE(grid.rows, 2);
        QCOMPARE(grid.cols, 3);
        QCOMPARE(grid.cells.size(), 5);
        const TableCell& header = grid.cells.at(0);
        QCOMPARE(header.row, 0);
        QCOMPARE(header.col, 0);
        QCOMPARE(header.colSpan, 2);
        QCOMPARE(header.rowSpan, 1);
        QCOMPARE(grid.tsv(), QStringLiteral("Hello\t\tTotal\nAlpha\tBeta\tGamma"));
        // A cell with text takes its line's box, which lies inside the cell the model drew.
        QVERIFY(QRectF(0, 0, 400, 100).contains(header.rect));
        QVERIFY(header.rect.width() < 300);
    }

    void blankImageKeepsTheStructureWithEmptyCells()
    {
        const TableGrid grid = TableEngine::instance()->recognize(drawTable({}));
        QVERIFY(grid.ready);
        QVERIFY(grid.error.isEmpty());
        QCOMPARE(grid.rows, 2);
        QCOMPARE(grid.cols, 3);
        QCOMPARE(grid.cells.size(), 5);
        for (const TableCell& cell : grid.cells)
            QVERIFY(cell.text.isEmpty());
        // Boxes from the model, brought back to the image's pixels.
        const QRectF last = grid.cells.at(4).rect;
        QVERIFY(qAbs(last.left() - 400) < 0.01 && qAbs(last.top() - 100) < 0.01);
        QVERIFY(qAbs(last.right() - 600) < 0.01 && qAbs(last.bottom() - 200) < 0.01);
    }

    void nullImageIsAnInvalidSelection()
    {
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] table OCR aborted: image is null");
        const TableGrid grid = TableEngine::instance()->recognize(QImage());
        QVERIFY(grid.ready);
        QCOMPARE(grid.error, QString::fromUtf8("选区图像无效"));
        QVERIFY(grid.cells.isEmpty());
    }
};

QTEST_MAIN(tst_TableEngine)
#include "tst_TableEngine.moc"
