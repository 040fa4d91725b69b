/*
 * Runs the declared ONNX Runtime function table and the session wrapper against small model files.
 * initTestCase loads the library into m_runtime, which the other tests share, while each of them
 * builds its own OrtSessionHandle, so no session carries over from one test to the next. Some
 * tests go through open and runSession, others call the api table directly and then have to
 * release what they receive. A raw api call returns a null status on success, hence the leading
 * "!" in those checks.
 */
#include "OcrTestRoot.h"
#include "OrtSessionHandle.h"

#include <QTest>

// The declared function table against the real library: every slot the engines rely on is called
// here, so a slot at the wrong position fails this test instead of a user's recognition.
namespace {

// Gives the failure as its enum number, so a test can tell which failure was reported by comparing
// texts, without relying on the wording users see.
QString testFailureText(OrtEngineValues::Failure failure)
{
    return QStringLiteral("failure %1").arg(int(failure));
}

// handleNeverOpenedOnlyWarns expects the last string word for word as a warning, so the two must
// change together.
const OrtEngineValues kTestValues{"lmtest", 2, ORT_ENABLE_BASIC, &testFailureText, "[test] runtime load failed:",
                                  "[test] handle never opened"};
// Every session option the engines switch off, switched off.
const OrtEngineValues kLeanValues{"lmtest", 2, ORT_ENABLE_BASIC, &testFailureText, "[test] runtime load failed:",
                                  "[test] handle never opened", false, false};

QString testModel(const char* name)
{
    // The macro must expand to a string literal, because it is joined with "/" at compile time.
    return QStringLiteral(LM_OCR_TEST_MODELS_DIR "/") + QString::fromLatin1(name);
}

} // namespace

class tst_OrtApiBinding : public QObject
{
    Q_OBJECT

    OrtRuntime m_runtime{kTestValues};

private slots:
    // Qt Test runs this slot before the others, and if it fails none of them is run, so they can
    // use m_runtime without checking it.
    void initTestCase()
    {
        const QString root = installedOcrRoot();
        LM_REQUIRE_OCR_ROOT(root);
        qputenv("OPALYN_OCR_ROOT", root.toUtf8());
        QString error;
        QVERIFY2(loadOrtRuntime(m_runtime, &error), qPrintable(error));
        QVERIFY(m_runtime.api);
        QVERIFY(m_runtime.module);
    }

    // Each row runs the test once, so the same results must come out whether the session options
    // are left on or switched off.
    void openRunAndReadTheOutput_data()
    {
        QTest::addColumn<bool>("lean");
        QTest::newRow("default options") << false;
        QTest::newRow("no spinning or memory plans") << true;
    }
    void openRunAndReadTheOutput()
    {
        QFETCH(bool, lean);
        OrtSessionHandle handle(lean ? kLeanValues : kTestValues);
        QString error;
        QVERIFY2(handle.open(m_runtime, testModel("scaled.onnx"), &error), qPrintable(error));
        QCOMPARE(handle.inputName, QStringLiteral("x"));
        QCOMPARE(handle.outputName, QStringLiteral("y"));
        QVERIFY(handle.env && handle.options && handle.session && handle.allocator);

        // Both shapes used below hold 24 elements (1*3*2*4 and 1*3*4*2), so one buffer serves both
        // runs.
        std::vector<float> input(24);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = float(i) - 3.5f;
        std::vector<float> output;
        std::vector<int64_t> shape;
        QVERIFY2(runSession(m_runtime, handle, input, {1, 3, 2, 4}, output, shape, &error), qPrintable(error));
        QCOMPARE(shape, (std::vector<int64_t>{1, 3, 2, 4}));
        QCOMPARE(output.size(), input.size());
        // The model doubles its input: element 0 goes in as -3.5 and must come back as -7, element
        // 23 goes in as 19.5 and must come back as 39.
        for (size_t i = 0; i < input.size(); ++i)
            QCOMPARE(output[i], 2.0f * input[i]);

        // Opening the same handle again releases the first session before making a new one.
        QVERIFY(handle.open(m_runtime, testModel("scaled.onnx"), &error));
        QVERIFY(runSession(m_runtime, handle, input, {1, 3, 4, 2}, output, shape, &error));
        // shape still held the first run's sizes, so this also shows that a second run replaces
        // them.
        QCOMPARE(shape, (std::vector<int64_t>{1, 3, 4, 2}));
    }

    void customMetadataLookup()
    {
        OrtSessionHandle handle(kTestValues);
        QString error;
        QVERIFY2(handle.open(m_runtime, testModel("scaled.onnx"), &error), qPrintable(error));
        const OrtApi* api = handle.api;
        OrtModelMetadata* metadata = nullptr;
        QVERIFY(!api->SessionGetModelMetadata(handle.session, &metadata));
        QVERIFY(metadata);
        char* value = nullptr;
        QVERIFY(!api->ModelMetadataLookupCustomMetadataMap(metadata, handle.allocator, "character", &value));
        QVERIFY(value);
        QCOMPARE(QString::fromUtf8(value), QStringLiteral("ab"));
        // The lookup allocates the text with the allocator passed to it, so the same allocator has
        // to free it.
        handle.allocator->Free(handle.allocator, value);
        // Cleared so that the check below sees what the second lookup stored and not the freed
        // pointer.
        value = nullptr;
        QVERIFY(!api->ModelMetadataLookupCustomMetadataMap(metadata, handle.allocator, "dict", &value));
        // A key the model lacks is no error: the status is null and so is the value, so callers
        // must test both.
        QVERIFY(!value);
        api->ReleaseModelMetadata(metadata);
    }

    void countsAndInputRanks()
    {
        OrtSessionHandle handle(kTestValues);
        QString error;
        QVERIFY2(handle.create(m_runtime, testModel("scaled.onnx"), &error), qPrintable(error));
        // create makes the session but leaves the names unread, unlike open.
        // LoadedTable::readNames relies on that split and picks the names itself.
        QVERIFY(handle.inputName.isEmpty());
        const OrtApi* api = handle.api;
        size_t inputs = 0;
        size_t outputs = 0;
        QVERIFY(!api->SessionGetInputCount(handle.session, &inputs));
        QVERIFY(!api->SessionGetOutputCount(handle.session, &outputs));
        QCOMPARE(inputs, size_t(1));
        QCOMPARE(outputs, size_t(1));
        OrtTypeInfo* typeInfo = nullptr;
        QVERIFY(!api->SessionGetInputTypeInfo(handle.session, 0, &typeInfo));
        QVERIFY(typeInfo);
        const OrtTensorTypeAndShapeInfo* tensorInfo = nullptr;
        // The cast gives a view into typeInfo, not an object of its own, so only typeInfo is
        // released, and only after the last read through the view.
        QVERIFY(!api->CastTypeInfoToTensorInfo(typeInfo, &tensorInfo));
        QVERIFY(tensorInfo);
        size_t rank = 0;
        QVERIFY(!api->GetDimensionsCount(tensorInfo, &rank));
        QCOMPARE(rank, size_t(4));
        api->ReleaseTypeInfo(typeInfo);
        // An index past the last input is refused with a message.
        OrtStatus* status = api->SessionGetInputTypeInfo(handle.session, 1, &typeInfo);
        QVERIFY(status);
        QVERIFY(!statusMessage(api, status).isEmpty());
    }

    void inputShapesAndOutputElementType()
    {
        OrtSessionHandle handle(kTestValues);
        QString error;
        QVERIFY2(handle.open(m_runtime, testModel("scaled.onnx"), &error), qPrintable(error));
        const OrtApi* api = handle.api;
        size_t inputs = 0;
        size_t outputs = 0;
        QVERIFY(!api->SessionGetInputCount(handle.session, &inputs));
        QVERIFY(!api->SessionGetOutputCount(handle.session, &outputs));
        QCOMPARE(inputs, size_t(1));
        QCOMPARE(outputs, size_t(1));

        OrtTypeInfo* typeInfo = nullptr;
        QVERIFY(!api->SessionGetInputTypeInfo(handle.session, 0, &typeInfo));
        QVERIFY(typeInfo);
        const OrtTensorTypeAndShapeInfo* tensorInfo = nullptr;
        QVERIFY(!api->CastTypeInfoToTensorInfo(typeInfo, &tensorInfo));
        QVERIFY(tensorInfo);
        size_t count = 0;
        QVERIFY(!api->GetDimensionsCount(tensorInfo, &count));
        // GetDimensions fills a buffer owned by the caller, so the rank has to be asked for first
        // to size it.
        std::vector<int64_t> dims(count);
        QVERIFY(!api->GetDimensions(tensorInfo, dims.data(), count));
        QCOMPARE(dims, (std::vector<int64_t>{1, 3, -1, -1})); // named dimensions read as dynamic
        ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
        QVERIFY(!api->GetTensorElementType(tensorInfo, &type));
        QCOMPARE(type, ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT);
        api->ReleaseTypeInfo(typeInfo);

        // The output read in place through the callback, by the names given.
        std::vector<float> input(6, 1.5f);
        ONNXTensorElementDataType outputType = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
        float first = 0;
        // QVERIFY in here returns from the lambda only; a failure is still recorded, but the test
        // goes on. Unlike the cast result above, this shape info belongs to the caller and is
        // released. The data belongs to the tensor, so the value is copied out.
        auto read = [&](OrtValue* output) {
            OrtTensorTypeAndShapeInfo* info = nullptr;
            QVERIFY(!api->GetTensorTypeAndShape(output, &info));
            QVERIFY(!api->GetTensorElementType(info, &outputType));
            api->ReleaseTensorTypeAndShapeInfo(info);
            void* data = nullptr;
            QVERIFY(!api->GetTensorMutableData(output, &data));
            first = *static_cast<const float*>(data);
        };
        QVERIFY2(runSessionWithOutput(m_runtime, handle, QStringLiteral("x"), QStringLiteral("y"), input,
                                      {1, 3, 1, 2}, read, &error),
                 qPrintable(error));
        QCOMPARE(outputType, ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT);
        // The input is 1.5 throughout, and doubled it gives 3.
        QCOMPARE(first, 3.0f);
        // Cleared so that any text found afterwards comes from the failing call.
        error.clear();
        QVERIFY(!runSessionWithOutput(m_runtime, handle, QStringLiteral("x"), QStringLiteral("no-such-output"),
                                      input, {1, 3, 1, 2}, read, &error));
        QVERIFY(!error.isEmpty());
    }

    void failingCallsReportTheRuntimesMessage()
    {
        OrtSessionHandle handle(kTestValues);
        QString error;
        QVERIFY(!handle.open(m_runtime, testModel("no-such-model.onnx"), &error));
        QVERIFY2(error.contains(QStringLiteral("no-such-model.onnx")), qPrintable(error));

        // A failed open must leave the handle fit for another try.
        QVERIFY(handle.open(m_runtime, testModel("scaled.onnx"), &error));
        // Six values also fill the wrong shape (1*2*1*3), so the channel count is the only thing
        // left to object to.
        std::vector<float> input(6, 1.0f);
        std::vector<float> output;
        std::vector<int64_t> shape;
        error.clear();
        // Two channels where the model wants three.
        QVERIFY(!runSession(m_runtime, handle, input, {1, 2, 1, 3}, output, shape, &error));
        QVERIFY(!error.isEmpty());
        // The text must be the runtime's own and not the one for an empty output.
        QVERIFY(error != testFailureText(OrtEngineValues::Failure::OutputEmpty));
    }

    void outputWithoutElementsFails()
    {
        OrtSessionHandle handle(kTestValues);
        QString error;
        QVERIFY2(handle.open(m_runtime, testModel("empty_output.onnx"), &error), qPrintable(error));
        std::vector<float> input(6, 1.0f);
        std::vector<float> output{42.0f};
        std::vector<int64_t> shape;
        QVERIFY(!runSession(m_runtime, handle, input, {1, 3, 1, 2}, output, shape, &error));
        QCOMPARE(error, testFailureText(OrtEngineValues::Failure::OutputEmpty));
        // The shape is handed back although the call fails. Its product is 0*3*1*2 = 0, so there
        // is no element to read.
        QCOMPARE(shape, (std::vector<int64_t>{0, 3, 1, 2}));
    }

    void outputOfAnotherElementTypeIsRefused_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("elementType");
        // The numbers are ONNX element type codes, which the expected warning quotes.
        QTest::newRow("float16") << "float16_output.onnx" << 10;
        QTest::newRow("int8") << "int8_output.onnx" << 3;
    }

    void outputOfAnotherElementTypeIsRefused()
    {
        QFETCH(QString, model);
        QFETCH(int, elementType);
        OrtSessionHandle handle(kTestValues);
        QString error;
        QVERIFY2(handle.open(m_runtime, testModel(model.toLatin1().constData()), &error), qPrintable(error));
        // Large enough that reading the output as floats would run well past its data.
        std::vector<float> input(3 * 64 * 64, 1.0f);
        // A marker value: a refused output must leave the caller's vector as it was.
        std::vector<float> output{42.0f};
        std::vector<int64_t> shape;
        // Has to be registered before the call that warns; the test also fails if the warning
        // never arrives.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("[Screenshot] ONNX output refused: element type %1 is not float")
                                            .arg(elementType)));
        QVERIFY(!runSession(m_runtime, handle, input, {1, 3, 64, 64}, output, shape, &error));
        QCOMPARE(error, testFailureText(OrtEngineValues::Failure::OutputEmpty));
        QCOMPARE(output, std::vector<float>{42.0f});
        QCOMPARE(shape, (std::vector<int64_t>{1, 3, 64, 64}));
    }

    void modelWithAnUnnamedInputCannotBeOpened()
    {
        OrtSessionHandle handle(kTestValues);
        QString error;
        QVERIFY(!handle.open(m_runtime, testModel("unnamed_input.onnx"), &error));
        // Printed and not compared, since the wording belongs to the runtime; the test only
        // requires that open fails.
        qInfo().noquote() << "runtime's answer to an unnamed input:" << (error.isEmpty() ? "(no message)" : error);
    }

    void handleNeverOpenedOnlyWarns()
    {
        // Registered before the handle exists, because nothing is called on it and it is destroyed
        // as the test ends.
        QTest::ignoreMessage(QtWarningMsg, "[test] handle never opened");
        OrtSessionHandle handle(kTestValues);
    }
};

// Needs no GUI application object. The moc output is included below because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(tst_OrtApiBinding)
#include "tst_OrtApiBinding.moc"
