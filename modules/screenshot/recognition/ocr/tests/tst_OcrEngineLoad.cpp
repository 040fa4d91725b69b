/*
 * Walks the process-wide OCR engine from failed loads to a working one by pointing an environment
 * variable at prepared directories, then checks the result's state, its UI text and the logged
 * warnings. The first two test functions use throwaway directories. From modelsMissing on, one
 * shared directory gains the runtime link, the models and the dictionary step by step, and each
 * function relies on what earlier ones left there. Failure cases must come before the first
 * successful load, since a loaded engine no longer looks at the root.
 */
#include "OcrEngine.h"
#include "OcrTestRoot.h"
#include "ScreenshotLanguage.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

// The engine's lazy load, one situation after the other in one process, as a user meets them:
// a broken or missing runtime, missing models, an empty dictionary, then a working set. The
// engine is process-wide, so the test functions build on each other and run in this order.
namespace {

QString uiText(const char* key)
{
    return ScreenshotLanguage::trSettings(key);
}

// The directory macro is joined to "/" by the compiler, so the build must define it as a string
// literal.
QString testModel(const char* name)
{
    return QStringLiteral(LM_OCR_TEST_MODELS_DIR "/") + QString::fromLatin1(name);
}

// The variable keeps its value after the calling test ends; emptyDictionary and the tests after it
// set no root of their own and use the one from modelsMissing.
void useRoot(const QString& root)
{
    qputenv("OPALYN_OCR_ROOT", root.toUtf8());
}

// Must be called before the engine call that logs. One call covers one warning, and QTest fails
// the test if that warning never comes.
void expectLoadFailure(const QString& text)
{
    QTest::ignoreMessage(QtWarningMsg, qPrintable("[Screenshot] OCR runtime load failed: " + text));
}

// A black bar on white: the synthetic detection model sees it as one text region.
QImage barImage()
{
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(40, 30, 100, 30), Qt::black);
    return image;
}

} // namespace

class tst_OcrEngineLoad : public QObject
{
    Q_OBJECT

    QString m_installed;
    // Lives as long as the test object, so files placed by one test function are still there for
    // the next.
    QTemporaryDir m_root;

    QString models() const { return QDir(m_root.path()).filePath("models"); }

    // QFile::copy refuses to overwrite, so an earlier model is removed first; a failed removal is
    // ignored because the target may not exist yet.
    bool placeModel(const QString& source, const char* name)
    {
        const QString target = QDir(models()).filePath(QString::fromLatin1(name));
        QFile::remove(target);
        return QFile::copy(source, target);
    }

    // The size check catches a short write, and the file is closed on return, before the engine
    // reads it.
    bool writeDictionary(const QByteArray& content)
    {
        QFile file(QDir(models()).filePath("ppocrv6_small_dict.txt"));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
    }

private slots:
    // The installed root is not checked here: the tests that need the real runtime check it
    // themselves, so the first two also run without an installation.
    void initTestCase()
    {
        ScreenshotLanguage::applyPreference("en");
        m_installed = installedOcrRoot();
        QVERIFY(m_root.isValid());
        QVERIFY(QDir(m_root.path()).mkpath("models"));
    }

    void noLibraryInTheRoot()
    {
        QTemporaryDir empty;
        useRoot(empty.path());
        const QString text = uiText("ui.onnxLoadFailed");
        // A key without a translation would come back as itself and make the comparisons below
        // meaningless.
        QVERIFY(text != "ui.onnxLoadFailed");
        expectLoadFailure(text);
        const OcrResult result = OcrEngine::instance()->recognize(barImage());
        QVERIFY(!result.ready);
        QVERIFY(result.lines.isEmpty());
        QCOMPARE(result.error, text);

        // A failed load is not remembered: each of these calls tries again and logs again, so each
        // needs its own expected warning.
        expectLoadFailure(text);
        QVERIFY(!OcrEngine::instance()->resourcesReady());
        expectLoadFailure(text);
        QCOMPARE(OcrEngine::instance()->resourceError(), text);
    }

    void brokenLibrary_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("key");
        QTest::newRow("no entry point") << QStringLiteral(LM_FAKE_ORT_NO_ENTRY) << "ui.onnxEntryMissing";
        QTest::newRow("entry point without API base") << QStringLiteral(LM_FAKE_ORT_NO_API_BASE)
                                                      << "ui.onnxGetApiInvalid";
        QTest::newRow("no API version 20") << QStringLiteral(LM_FAKE_ORT_NO_API_20) << "ui.onnxApiMismatch";
    }

    void brokenLibrary()
    {
        QFETCH(QString, library);
        QFETCH(QString, key);
        // Every row gets a fresh directory, so each fake library is loaded from a path of its own.
        QTemporaryDir root;
        QVERIFY(QFile::copy(library, root.filePath("libonnxruntime.so.1")));
        useRoot(root.path());
        const QString text = uiText(key.toLatin1().constData());
        QVERIFY(text != key);
        expectLoadFailure(text);
        // Even with a null image the load failure is what gets reported: the runtime is checked
        // before the picture.
        const OcrResult result = OcrEngine::instance()->recognize(QImage());
        QVERIFY(!result.ready);
        QCOMPARE(result.error, text);
    }

    void modelsMissing()
    {
        LM_REQUIRE_OCR_ROOT(m_installed);
        // This link stays in the shared root and serves all later tests.
        QVERIFY(QFile::link(QDir(m_installed).filePath("libonnxruntime.so.1"),
                            QDir(m_root.path()).filePath("libonnxruntime.so.1")));
        useRoot(m_root.path());
        const QByteArray missing = "[Screenshot] OCR models missing under " + models().toUtf8();

        QTest::ignoreMessage(QtWarningMsg, missing.constData());
        OcrResult result = OcrEngine::instance()->recognize(barImage());
        QVERIFY(!result.ready);
        QCOMPARE(result.error, uiText("ui.ocrNotReady"));

        // The recognition model alone is not enough either.
        QVERIFY(placeModel(testModel("constant_rec_plain.onnx"), "PP-OCRv6_rec_small.onnx"));
        // detectBoxes returns only a list, so the two warnings are what tells a failed load from a
        // picture without text.
        QTest::ignoreMessage(QtWarningMsg, missing.constData());
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] OCR detect aborted: resources not ready");
        QVERIFY(OcrEngine::instance()->detectBoxes(barImage()).isEmpty());
    }

    void emptyDictionary()
    {
        LM_REQUIRE_OCR_ROOT(m_installed);
        QVERIFY(placeModel(testModel("dark_text_det.onnx"), "PP-OCRv6_det_small.onnx"));
        // Two line ends, "\n" and "\r\n", and no character: the file exists, so the error moves on
        // from missing models to an empty dictionary.
        QVERIFY(writeDictionary("\n\r\n"));
        const OcrResult result = OcrEngine::instance()->recognize(barImage());
        QVERIFY(!result.ready);
        QVERIFY(result.lines.isEmpty());
        QCOMPARE(result.error, uiText("ui.ocrDictEmpty"));
    }

    // The content column is a tag, not the bytes written: "unnamed_input" picks a ready model, an
    // empty string writes zero bytes, and "cut" writes half of a good model.
    void damagedModelIsReportedInTheUiLanguage_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("logged");
        // A model without input names: the runtime opens it, the engine cannot use it.
        QTest::newRow("model without input names") << QStringLiteral("unnamed_input") << QString();
        QTest::newRow("empty file") << QString() << QStringLiteral("PP-OCRv6_det_small.onnx");
        QTest::newRow("file cut short") << QStringLiteral("cut") << QStringLiteral("PP-OCRv6_det_small.onnx");
    }

    void damagedModelIsReportedInTheUiLanguage()
    {
        QFETCH(QString, content);
        QFETCH(QString, logged);
        LM_REQUIRE_OCR_ROOT(m_installed);
        const QString target = QDir(models()).filePath(QStringLiteral("PP-OCRv6_det_small.onnx"));
        QFile::remove(target);
        if (content == QLatin1String("unnamed_input")) {
            QVERIFY(placeModel(testModel("unnamed_input.onnx"), "PP-OCRv6_det_small.onnx"));
        } else {
            QByteArray bytes;
            if (!content.isEmpty()) {
                QFile whole(testModel("dark_text_det.onnx"));
                QVERIFY(whole.open(QIODevice::ReadOnly));
                // Half of the size, rounded down: 1001 bytes would leave 500.
                bytes = whole.readAll().left(int(whole.size() / 2));
            }
            // Closed at the end of this block, so the bytes are on disk before recognize opens the
            // model.
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), qint64(bytes.size()));
        }
        // The runtime's own text goes to the log only.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[Screenshot\\] OCR session open failed: .*"
                                                              + QRegularExpression::escape(logged)));
        // The dictionary is still the blank one from emptyDictionary, yet the damaged model is the
        // error expected.
        const OcrResult result = OcrEngine::instance()->recognize(barImage());
        QVERIFY(!result.ready);
        QCOMPARE(result.error, uiText("ui.ocrModelDamaged"));
        QVERIFY(!result.error.contains(QStringLiteral(".onnx")));
    }

    void dictionaryFromModelMetadataAndTheModelsLoad()
    {
        LM_REQUIRE_OCR_ROOT(m_installed);
        QVERIFY(placeModel(testModel("dark_text_det.onnx"), "PP-OCRv6_det_small.onnx"));
        // "character" is empty in its metadata, "character_dict" holds A, B and the space.
        QVERIFY(placeModel(testModel("constant_rec_meta.onnx"), "PP-OCRv6_rec_small.onnx"));
        // These letters must not show up in the reading: the dictionary in the model's metadata
        // goes before the file.
        QVERIFY(writeDictionary("X\nY\n"));
        QVERIFY(OcrEngine::instance()->resourcesReady());

        const OcrResult result = OcrEngine::instance()->recognize(barImage());
        QVERIFY(result.ready);
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(result.lines.size(), 1);
        // Repeats merge and a blank separates: A, A gives one A, and the A after the blank gives
        // the second.
        QCOMPARE(result.lines.first().text, QStringLiteral("AA")); // blank, A, A, blank, A
        QCOMPARE(result.lines.first().score, 1.0f);
        QVERIFY(result.lines.first().box.contains(QRectF(40, 30, 100, 30)));
        QCOMPARE(OcrEngine::instance()->detectBoxes(barImage()).size(), 1);
    }

    void loadedEngineStaysLoaded()
    {
        LM_REQUIRE_OCR_ROOT(m_installed);
        QTemporaryDir elsewhere;
        // An empty root would fail a new load, so a ready result shows that the loaded runtime and
        // models are kept.
        useRoot(elsewhere.path());
        const OcrResult result = OcrEngine::instance()->recognize(barImage());
        QVERIFY(result.ready);
        QCOMPARE(result.lines.size(), 1);
    }

    void nullAndBlankImages()
    {
        LM_REQUIRE_OCR_ROOT(m_installed);
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] OCR aborted: image is null");
        OcrResult result = OcrEngine::instance()->recognize(QImage());
        // Ready with an error text: the engine is loaded and only the picture is refused, unlike
        // the null image in brokenLibrary.
        QVERIFY(result.ready);
        QCOMPARE(result.error, uiText("ui.invalidSelection"));

        QImage blank(64, 64, QImage::Format_RGB32);
        blank.fill(Qt::white);
        // A picture without text is a success with no lines, not an error.
        result = OcrEngine::instance()->recognize(blank);
        QVERIFY(result.ready);
        QVERIFY(result.error.isEmpty());
        QVERIFY(result.lines.isEmpty());

        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] OCR detect aborted: image is null");
        QVERIFY(OcrEngine::instance()->detectBoxes(QImage()).isEmpty());
    }
};

// Runs the slots in the order they are declared; picking a later one alone by name leaves out the
// files and root it builds on.
QTEST_MAIN(tst_OcrEngineLoad)
#include "tst_OcrEngineLoad.moc"
