#include "OcrEngine.h"

#include "OcrAsteriskInk.h"
#include "OcrAtSignInk.h"
#include "OcrChevronInk.h"
#include "OcrCursorInk.h"
#include "OcrDashInk.h"
#include "OcrDigitRunInk.h"
#include "OcrIconInk.h"
#include "OcrLigatureInk.h"
#include "OcrLoneGlyphLevel.h"
#include "OcrLoneBraceFinder.h"
#include "OcrLonePromptFinder.h"
#include "OcrOverstrikeInk.h"
#include "OcrPipeline.h"
#include "OcrRepeatedMarkInk.h"
#include "OcrRuleRowReader.h"
#include "OcrRuntimeRoot.h"
#include "OcrSelectionGround.h"
#include "OcrShortLineInk.h"
#include "OcrStackedRows.h"
#include "OcrTouchingRowSplitter.h"
#include "OcrUnitInk.h"
#include "OrtSessionHandle.h"
#include "ScreenshotLanguage.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <opencv2/imgproc.hpp>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>

namespace {

const char* const kDetectionModel = "PP-OCRv6_det_small.onnx";
const char* const kRecognitionModel = "PP-OCRv6_rec_small.onnx";
const char* const kDictionaryFile = "ppocrv6_small_dict.txt";
const char* const kDictionaryMetadataKeys[] = {"character", "character_dict", "dict"};
// Crops read per model run. Measured on screen text with two threads, batches of six padded to
// their widest crop read less well (the model sees the padding) and took longer than one crop per
// run at its own width, so each crop runs alone; the batch path stays for models that gain.
constexpr size_t kRecognitionBatch = 1;
constexpr float kMinLineConfidence = 0.5f;

QString tr(const char* key)
{
    return ScreenshotLanguage::trSettings(key);
}

QString ocrFailureText(OrtEngineValues::Failure failure)
{
    switch (failure) {
    case OrtEngineValues::Failure::LoadFailed: return tr("ui.onnxLoadFailed");
    case OrtEngineValues::Failure::EntryMissing: return tr("ui.onnxEntryMissing");
    case OrtEngineValues::Failure::GetApiInvalid: return tr("ui.onnxGetApiInvalid");
    case OrtEngineValues::Failure::ApiMismatch: return tr("ui.onnxApiMismatch");
    case OrtEngineValues::Failure::OutputEmpty: return tr("ui.ocrOutputEmpty");
    }
    return QString();
}

// Constant-initialised, so it outlives the engine state that refers to it.
const OrtEngineValues kOcrValues{
    "lmocr",
    2,
    ORT_ENABLE_ALL,
    &ocrFailureText,
    "[Screenshot] OCR runtime load failed:",
    "[Screenshot] OCR session handle teardown aborted: api is null",
    false, // no spinning: the machine is often busy with the capture that is being read
    false, // no memory plans: detection and recognition both see a new size nearly every call
};

QString modelsDir()
{
    return QDir(ocrRuntimeRoot()).filePath(QStringLiteral("models"));
}

struct LoadedEngine {
    ~LoadedEngine()
    {
        // Destroyed at exit, after the runtime library's statics (it was loaded later).
        rec.abandonAtExit();
        det.abandonAtExit();
    }

    OrtRuntime runtime{kOcrValues};
    OrtSessionHandle det{kOcrValues};
    OrtSessionHandle rec{kOcrValues};
    QList<QString> dictionary;
    QString error;
    bool ready = false;
    // Model inputs, kept between calls so that their storage is reused.
    std::vector<float> detectionInput;

    bool ensure();
    // Back to the state before ensure(), the runtime library aside.
    void unload();
    QList<QString> dictionaryFromMetadata() const;
};

QMutex& engineMutex()
{
    static QMutex mutex;
    return mutex;
}

// Whether loaded() has made the engine state; read and set under the engine mutex.
bool engineMade = false;

// Created on first use, always under the engine mutex; destroyed at exit before the mutex.
LoadedEngine& loaded()
{
    static LoadedEngine engine;
    engineMade = true;
    return engine;
}

bool LoadedEngine::ensure()
{
    if (ready)
        return true;
    if (!runtime.api && !loadOrtRuntime(runtime, &error))
        return false;

    const QDir models(modelsDir());
    const QString detPath = models.filePath(QString::fromLatin1(kDetectionModel));
    const QString recPath = models.filePath(QString::fromLatin1(kRecognitionModel));
    const QString dictPath = models.filePath(QString::fromLatin1(kDictionaryFile));
    if (!QFileInfo::exists(detPath) || !QFileInfo::exists(recPath)) {
        error = tr("ui.ocrNotReady");
        qWarning().noquote() << "[Screenshot] OCR models missing under" << models.path();
        return false;
    }

    for (OrtSessionHandle* handle : {&det, &rec}) {
        QString openError;
        if (!handle->open(runtime, handle == &det ? detPath : recPath, &openError)) {
            // The runtime's text (a file cut short, a model without a graph) means nothing to a
            // user: it goes to the log, and the user reads what to do about it.
            error = tr("ui.ocrModelDamaged");
            qWarning().noquote() << "[Screenshot] OCR session open failed:"
                                 << (openError.isEmpty() ? QStringLiteral("model without input or output names") : openError);
            return false;
        }
    }

    QList<QString> found = dictionaryFromMetadata();
    if (found.isEmpty())
        found = ocrReadDictFile(dictPath);
    dictionary = found;
    ready = !dictionary.isEmpty();
    if (!ready)
        error = tr("ui.ocrDictEmpty");
    return ready;
}

void LoadedEngine::unload()
{
    det.close();
    rec.close();
    dictionary.clear();
    error.clear();
    ready = false;
    std::vector<float>().swap(detectionInput);
}

QList<QString> LoadedEngine::dictionaryFromMetadata() const
{
    const OrtApi* api = rec.api;
    if (!api || !rec.session || !rec.allocator)
        return {};
    OrtModelMetadata* metadata = nullptr;
    if (OrtStatus* status = api->SessionGetModelMetadata(rec.session, &metadata)) {
        api->ReleaseStatus(status);
        return {};
    }
    if (!metadata)
        return {};
    QList<QString> entries;
    for (const char* key : kDictionaryMetadataKeys) {
        char* value = nullptr;
        if (OrtStatus* status = api->ModelMetadataLookupCustomMetadataMap(metadata, rec.allocator, key, &value)) {
            api->ReleaseStatus(status);
            continue;
        }
        if (!value)
            continue;
        const QString payload = QString::fromUtf8(value);
        rec.allocator->Free(rec.allocator, value);
        if (payload.isEmpty())
            continue;
        entries = ocrSplitCharacterPayload(payload);
        if (!entries.isEmpty())
            break;
    }
    api->ReleaseModelMetadata(metadata);
    return entries;
}

// The detection model's probability map for a picture, at the model's input size. Safe to call
// from several threads at once, each with its own input buffer.
bool runDetection(LoadedEngine& engine, const cv::Mat& bgr, const cv::Size& size, std::vector<float>& input,
                  cv::Mat* map, QString* error)
{
    ocrFillDetectionInput(bgr, size, input);
    QString readError;
    bool invalid = false;
    auto read = [&](OrtValue* output) {
        OrtFloatOutput scores;
        if (!readFloatOutput(engine.runtime, output, scores, &readError))
            return;
        // The map must fit inside what the model returned, or reading it would run past the data.
        const std::vector<int64_t>& shape = scores.shape;
        if (shape.size() < 4 || shape[2] < 1 || shape[3] < 1 || shape[2] > INT_MAX || shape[3] > INT_MAX
            || uint64_t(shape[2]) * uint64_t(shape[3]) > scores.count) {
            invalid = true;
            return;
        }
        cv::Mat(int(shape[2]), int(shape[3]), CV_32F, const_cast<float*>(scores.data)).copyTo(*map);
    };
    QString runError;
    if (!runSessionWithOutput(engine.runtime, engine.det, engine.det.inputName, engine.det.outputName, input,
                              {1, 3, size.height, size.width}, read, &runError)) {
        *error = runError.isEmpty() ? tr("ui.ocrDetectFailed") : runError;
        return false;
    }
    if (!readError.isEmpty()) {
        *error = readError;
        return false;
    }
    if (invalid) {
        *error = tr("ui.ocrDetectInvalid");
        return false;
    }
    return true;
}

// Runs work(0) .. work(count - 1) on up to threads threads, the caller's among them, and returns
// when all have run. Each call gets the index of the thread it runs on, for buffers of its own.
void runInParallel(int count, int threads, const std::function<void(int index, int thread)>& work)
{
    std::atomic<int> next{0};
    auto drain = [&](int thread) {
        for (int i = next++; i < count; i = next++)
            work(i, thread);
    };
    std::vector<std::thread> helpers;
    try {
        for (int t = 1; t < std::min(threads, count); ++t)
            helpers.emplace_back(drain, t);
    } catch (const std::system_error&) {
        // Short of threads: those started and this one do all the work.
    }
    drain(0);
    for (std::thread& helper : helpers)
        helper.join();
}

// Model runs at once: one per two cores this process may use (taskset), as each run uses two
// threads of its own.
int parallelRuns()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    const int count = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : QThread::idealThreadCount();
    return std::max(1, count / 2);
}

// The text regions of the image, in contour order. A selection that fits the detector is detected
// whole, as it is (with its ground beyond an edge that its ink reaches). A larger picture (a whole
// screen, a long screenshot) is detected at its own resolution in overlapping tiles: shrunk to
// fit, its text would fall below the height at which the detector keeps lines apart. The tiles'
// maps are joined into one, so that a line across a tile edge stays one region.
QList<OcrTextRegion> detectTextRegions(LoadedEngine& engine, const cv::Mat& bgr, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return QList<OcrTextRegion>();
    };
    try {
        if (!ocrDetectsInTiles(bgr.rows, bgr.cols)) {
            cv::Rect picture;
            const cv::Mat input = ocrDetectionPicture(bgr, &picture);
            cv::Mat map;
            QString runError;
            if (!runDetection(engine, input, input.size(), engine.detectionInput, &map, &runError))
                return fail(runError);
            return ocrJoinLineRegions(bgr, ocrTextRegionsFromProbabilityMap(map.ptr<float>(), map.rows, map.cols,
                                                                            bgr.rows, bgr.cols, picture));
        }
        // Tiles over each area that holds more than ground; the ground between them holds no text.
        std::vector<cv::Rect> tiles;
        std::vector<cv::Rect> parts;
        for (const cv::Rect& area : ocrContentAreas(bgr)) {
            const std::vector<cv::Rect> areaTiles = ocrDetectionTiles(area.size());
            for (const cv::Rect& part : ocrDetectionTileParts(areaTiles))
                parts.push_back(part + area.tl());
            for (const cv::Rect& tile : areaTiles)
                tiles.push_back(tile + area.tl());
        }
        // Each tile writes its own part of the joined map as it finishes; the parts do not overlap.
        cv::Mat joined = cv::Mat::zeros(bgr.size(), CV_32F);
        std::vector<QString> errors(tiles.size());
        std::vector<char> done(tiles.size(), 0);
        const int threads = parallelRuns();
        std::vector<std::vector<float>> inputs(static_cast<size_t>(threads));
        runInParallel(int(tiles.size()), threads, [&](int i, int thread) {
            const cv::Rect& tile = tiles[size_t(i)];
            try {
                cv::Mat map;
                if (!runDetection(engine, bgr(tile), ocrDetectionTileInputSize(tile.height, tile.width),
                                  inputs[size_t(thread)], &map, &errors[size_t(i)]))
                    return;
                cv::Mat sized;
                cv::resize(map, sized, tile.size(), 0, 0, cv::INTER_LINEAR);
                sized(parts[size_t(i)] - tile.tl()).copyTo(joined(parts[size_t(i)]));
                done[size_t(i)] = 1;
            } catch (const std::exception& e) {
                qWarning().noquote() << "[Screenshot] OCR detect aborted:" << e.what();
            }
        });
        for (size_t i = 0; i < tiles.size(); ++i) {
            if (!done[i])
                return fail(errors[i].isEmpty() ? tr("ui.ocrDetectFailed") : errors[i]);
        }
        return ocrJoinLineRegions(
            bgr, ocrTextRegionsFromProbabilityMap(joined.ptr<float>(), joined.rows, joined.cols, bgr.rows, bgr.cols));
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Screenshot] OCR detect aborted:" << e.what();
        return fail(tr("ui.ocrDetectFailed"));
    }
}

struct RecognisedText {
    QString text;
    float confidence = 0.0f;
};

// Reads the crops in batches of similar width: each batch is padded to its widest crop, so
// sorting by aspect keeps the padding small. Batches run side by side, the widest first so that
// no long line is left to run alone at the end. Failed batches leave their texts empty. ownRows
// are each crop's rows before padding: where its stops and commas are looked at. Once all are
// read, each glyph read surely lends its reading to the glyphs drawn like it in every line.
QList<RecognisedText> recognizeCrops(LoadedEngine& engine, const std::vector<cv::Mat>& crops,
                                     const std::vector<cv::Range>& ownRows)
{
    std::vector<OcrLineReading> readings(crops.size());
    std::vector<char> bitmap(crops.size(), 0);
    std::vector<int> widths(crops.size());
    std::vector<size_t> order(crops.size());
    for (size_t i = 0; i < crops.size(); ++i) {
        widths[i] = ocrRecognitionInputWidth(crops[i].cols, crops[i].rows);
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&widths](size_t a, size_t b) { return widths[a] > widths[b]; });

    const int batches = int((order.size() + kRecognitionBatch - 1) / kRecognitionBatch);
    const int threads = parallelRuns();
    std::vector<std::vector<float>> inputs(static_cast<size_t>(threads));
    runInParallel(batches, threads, [&](int index, int thread) {
        const size_t first = size_t(index) * kRecognitionBatch;
        const size_t count = std::min(kRecognitionBatch, order.size() - first);
        std::vector<cv::Mat> batch;
        int width = 1;
        for (size_t j = 0; j < count; ++j) {
            batch.push_back(crops[order[first + j]]);
            width = std::max(width, widths[order[first + j]]);
        }
        std::vector<float>& input = inputs[size_t(thread)];
        try {
            ocrFillRecognitionBatch(batch, width, input);
            QString readError;
            auto read = [&](OrtValue* output) {
                OrtFloatOutput scores;
                if (!readFloatOutput(engine.runtime, output, scores, &readError))
                    return;
                // One row of class scores per step and crop: [crops, steps, classes].
                std::vector<int64_t> shape = scores.shape;
                // A model that reads one crop at a time may leave the batch out: [steps, classes].
                if (shape.size() == 2 && count == 1)
                    shape.insert(shape.begin(), 1);
                if (shape.size() != 3 || shape[0] != int64_t(count) || shape[1] < 1 || shape[2] < 2
                    || shape[1] > INT_MAX || shape[2] > INT_MAX
                    || uint64_t(shape[0]) * uint64_t(shape[1]) * uint64_t(shape[2]) > scores.count)
                    return;
                const size_t perCrop = size_t(shape[1]) * size_t(shape[2]);
                for (size_t j = 0; j < count; ++j) {
                    const size_t at = order[first + j];
                    const cv::Mat& crop = batch[j];
                    OcrLineReading& reading = readings[at];
                    reading.characters = ocrCtcGreedyCharacters(scores.data + j * perCrop, int(shape[1]),
                                                                int(shape[2]), engine.dictionary);
                    reading.outvoted = ocrCtcOutvotedCharacters(scores.data + j * perCrop, int(shape[1]),
                                                                int(shape[2]), engine.dictionary);
                    reading.line = crop.rowRange(ownRows[at]);
                    reading.steps = int(shape[1]);
                    reading.inputWidth = width;
                    reading.lineInputWidth = std::min(width, widths[at]);
                    bitmap[at] = ocrIsBitmapText(crop);
                    ocrSettleMixedWords(reading.characters, bitmap[at]);
                    if (bitmap[at])
                        ocrSettleTildesFromInk(reading.characters, reading.line, reading.steps, reading.inputWidth,
                                               reading.lineInputWidth);
                    if (bitmap[at])
                        ocrSettleAsterisksFromInk(reading.characters, reading.line, reading.steps,
                                                  reading.inputWidth, reading.lineInputWidth);
                    if (bitmap[at]) {
                        ocrSettleMarksFromInk(reading.characters, reading.line, reading.steps, reading.inputWidth,
                                              reading.lineInputWidth);
                        ocrSettleDigitRunsFromInk(reading.characters, reading.line, reading.steps,
                                                  reading.inputWidth, reading.lineInputWidth);
                        ocrSettleRepeatedMarksFromInk(reading.characters, reading.line, reading.steps,
                                                      reading.inputWidth, reading.lineInputWidth);
                    } else {
                        ocrSettleStopsAndCommasFromInk(reading.characters, reading.line, reading.steps,
                                                       reading.inputWidth, reading.lineInputWidth);
                        ocrSettleDigitRunsFromInk(reading.characters, reading.line, reading.steps,
                                                  reading.inputWidth, reading.lineInputWidth, false);
                    }
                    ocrCountTouchingMarks(reading.characters, reading.line, reading.steps, reading.inputWidth,
                                          reading.lineInputWidth, bitmap[at]);
                    ocrSettleAtSignsFromInk(reading.characters, reading.line, reading.steps, reading.inputWidth,
                                            reading.lineInputWidth);
                    ocrSettleDashesFromInk(reading.characters, reading.line, reading.steps, reading.inputWidth,
                                           reading.lineInputWidth);
                    ocrSettleBarsFromInk(reading.characters, reading.line, reading.steps, reading.inputWidth,
                                         reading.lineInputWidth);
                    ocrSettleSerifedIFromInk(reading.characters, reading.line, reading.steps, reading.inputWidth,
                                             reading.lineInputWidth, bitmap[at]);
                    if (!bitmap[at])
                        ocrSettleLigaturesFromInk(reading.characters, reading.line, reading.steps, reading.inputWidth,
                                                  reading.lineInputWidth);
                    if (bitmap[at])
                        ocrSettleMiddleStrokesFromInk(reading.characters, reading.line, reading.steps,
                                                      reading.inputWidth, reading.lineInputWidth);
                    ocrSettleZeroHeightsFromInk(reading.characters, reading.line, reading.steps, reading.inputWidth,
                                                reading.lineInputWidth, bitmap[at]);
                    ocrSettleLetterCaseFromInk(reading.characters, reading.line, reading.steps, reading.inputWidth,
                                               reading.lineInputWidth);
                    ocrSettleUnitsFromInk(reading.characters, reading.line, reading.steps, reading.inputWidth,
                                          reading.lineInputWidth);
                    ocrSettleLoneBrace(reading.characters, reading.line, reading.steps);
                    ocrSettleLeftOutBraces(reading.characters, reading.line, reading.steps, reading.inputWidth,
                                           reading.lineInputWidth, bitmap[at]);
                    ocrSettleChevronsFromInk(reading.characters, reading.line, reading.steps, reading.inputWidth,
                                             reading.lineInputWidth);
                    ocrSettleCrossesFromInk(reading.characters, reading.line, reading.steps, reading.inputWidth,
                                            reading.lineInputWidth);
                    ocrSettleDescendersFromInk(reading.characters, reading.line, reading.steps, reading.inputWidth,
                                               reading.lineInputWidth);
                    ocrSettleUnderscoresFromInk(reading.characters, reading.line, reading.steps, reading.inputWidth,
                                                reading.lineInputWidth);
                    ocrSettleCellSpacesFromInk(reading.characters, reading.line, reading.steps, reading.inputWidth,
                                               reading.lineInputWidth, bitmap[at]);
                }
            };
            QString runError;
            if (!runSessionWithOutput(engine.runtime, engine.rec, engine.rec.inputName, engine.rec.outputName, input,
                                      {int64_t(count), 3, kOcrRecognitionHeight, int64_t(width)}, read, &runError))
                qWarning().noquote() << "[Screenshot] OCR recognize aborted: rec runSession failed:" << runError;
            else if (!readError.isEmpty())
                qWarning().noquote() << "[Screenshot] OCR recognize aborted: rec runSession failed:" << readError;
        } catch (const std::exception& e) {
            qWarning().noquote() << "[Screenshot] OCR recognize aborted:" << e.what();
        }
    });
    ocrSettleGlyphsFromInk(readings);
    ocrSettleShortLatinLines(readings);
    QList<RecognisedText> texts(qsizetype(crops.size()));
    for (size_t i = 0; i < readings.size(); ++i) {
        const OcrLineReading& reading = readings[i];
        RecognisedText& text = texts[qsizetype(i)];
        // A window's icon the detector took for a letter.
        if (ocrIsIconInk(reading.line, reading.characters))
            continue;
        text.confidence = ocrCtcConfidence(reading.characters);
        text.text = ocrJoinCharacters(reading.characters, ocrInkProfile(crops[i]), crops[i].cols, reading.steps,
                                      reading.inputWidth, reading.lineInputWidth, bitmap[i])
                        .trimmed();
    }
    return texts;
}

// What one picture reads: its lines in its pixels, not yet in reading order and scored with the
// model's confidence, and the panes found in it; no lines and the detector's error where it marked
// no text.
struct PictureReading {
    QList<OcrLine> lines;
    QList<QRect> found;
    bool detected = false;
    QString error;
};

PictureReading readPicture(LoadedEngine& engine, const cv::Mat& bgr, const QList<QRect>& windows)
{
    PictureReading reading;
    const QList<OcrTextRegion> regions = detectTextRegions(engine, bgr, &reading.error);
    if (regions.isEmpty())
        return reading;
    reading.detected = true;
    // The panes the picture shows, inside each window a capture knows (a viewer's window may show
    // terminals of its own) and then those windows, or in the whole picture: lines are cut at
    // their edges, reach no further and read pane by pane.
    QList<QRectF> bounds;
    for (const OcrTextRegion& region : regions)
        bounds.append(region.bounds);
    reading.found = windows.isEmpty() ? OcrPaneFinder(bgr).panes(bounds)
                                      : OcrPaneFinder::panesInWindows(bgr, windows, bounds);
    const QList<QRect> panes = reading.found + windows;
    std::vector<cv::Mat> crops;
    std::vector<cv::Range> ownRows;
    // The lines of a bold face drawn by overstrike, and their crops with cells apart.
    std::vector<size_t> overstruck;
    std::vector<cv::Mat> apartCrops;
    std::vector<cv::Range> apartOwnRows;
    QList<QRectF> boxes;
    QList<OcrTextRegion> lineRegions;
    // With no window known, the rows of a face that fills its cells take their pitch from the
    // picture too.
    const int pitch = windows.isEmpty() ? OcrTouchingRowSplitter::pitchOf(bgr, regions, panes) : 0;
    for (const OcrTextRegion& region : ocrLeaveOutLoneCursors(bgr, regions)) {
        for (const OcrTextRegion& part : ocrSplitAtWindowEdges(region, panes)) {
            QList<OcrTextRegion> stacked = ocrSplitStackedLines(bgr, part);
            if (stacked.size() > 1)
                stacked = OcrStackedRows::endAtOwnInk(bgr, stacked);
            for (const OcrTextRegion& line : stacked) {
                for (const OcrTextRegion& row : OcrTouchingRowSplitter::rowsOf(bgr, line, panes, pitch))
                    lineRegions += OcrMarkRowSplitter::withoutMarkRow(bgr, row);
            }
        }
    }
    lineRegions = OcrStackedRows::withoutRowsMarkedTwice(bgr, lineRegions);
    lineRegions = OcrTouchingRowSplitter::joinCells(lineRegions);
    lineRegions = ocrReachLineEnds(bgr, lineRegions, panes);
    lineRegions = ocrReachLeadingMarks(bgr, lineRegions, panes);
    lineRegions = ocrGrowLoneGlyphs(bgr, lineRegions);
    lineRegions = ocrCutShortLinesAtBorders(bgr, lineRegions);
    lineRegions = ocrKeepLoneGlyphsLevel(bgr, lineRegions, panes);
    lineRegions = ocrFindLonePrompts(bgr, lineRegions, panes);
    lineRegions = ocrFindLoneBraces(bgr, lineRegions, panes);
    lineRegions = ocrReachUnderscores(bgr, lineRegions);
    lineRegions = ocrReachPastBlockCursors(bgr, lineRegions);
    lineRegions = ocrEndLinesBeforeBarCursors(bgr, lineRegions);
    for (const OcrTextRegion& region : lineRegions) {
        try {
            cv::Mat crop = ocrCropForRecognition(bgr, region.corners);
            if (crop.empty())
                continue;
            OcrTouchingRowSplitter::blankBeyondCell(crop, region);
            ocrLeaveOutCursorInk(crop);
            crop = ocrKeepUnderscores(crop, ocrIsolateLine(crop, ocrInkProfile(crop)));
            ocrLeaveOutWindowButtons(crop);
            const OcrInkProfile ink = ocrInkProfile(crop);
            const QRectF box = ocrLineInkBox(region, crop, ink);
            cv::Range rows;
            // A region reaching past the picture's edge is cut there.
            OcrPictureEdges edges;
            edges.top = region.bounds.top() <= 0.0;
            edges.bottom = region.bounds.bottom() >= double(bgr.rows);
            // A bold face drawn by overstrike is read a second time with its cells apart.
            if (OcrOverstrikeInk::drawnByOverstrike(crop, ink)) {
                const cv::Mat apart = OcrOverstrikeInk::cellsApart(crop, ink);
                if (!apart.empty()) {
                    cv::Range apartRows;
                    apartCrops.push_back(ocrPadLineCrop(apart, ocrInkProfile(apart), &apartRows, edges));
                    apartOwnRows.push_back(apartRows);
                    overstruck.push_back(crops.size());
                }
            }
            crop = ocrPadLineCrop(crop, ink, &rows, edges);
            crops.push_back(std::move(crop));
            ownRows.push_back(rows);
            boxes.append(box);
        } catch (const std::exception& e) {
            qWarning().noquote() << "[Screenshot] OCR recognize aborted:" << e.what();
        }
    }
    QList<RecognisedText> texts = recognizeCrops(engine, crops, ownRows);
    // The reading the model is surer of stands: cells apart, most bold lines read better, but
    // a line whose glyphs keep to their cells reads as well or better as it is.
    if (!apartCrops.empty()) {
        const QList<RecognisedText> apart = recognizeCrops(engine, apartCrops, apartOwnRows);
        for (size_t k = 0; k < overstruck.size(); ++k) {
            RecognisedText& text = texts[qsizetype(overstruck[k])];
            // A wide character spans two cells, and ground put between them cuts it.
            const auto wide = [](const QString& read) {
                return std::any_of(read.cbegin(), read.cend(), [](QChar c) { return c.unicode() >= 0x2E80; });
            };
            if (!text.text.isEmpty() && apart[qsizetype(k)].confidence > text.confidence && !wide(text.text)
                && !wide(apart[qsizetype(k)].text))
                text = apart[qsizetype(k)];
        }
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // Readings the model is unsure of are mostly icons and rules taken for letters.
        if (!texts[i].text.isEmpty() && texts[i].confidence >= kMinLineConfidence)
            reading.lines.append(OcrLine{boxes[i], texts[i].text, texts[i].confidence});
    }
    reading.lines = OcrRuleRowReader(bgr, panes).withRuleRows(reading.lines);
    return reading;
}

} // namespace

OcrEngine* OcrEngine::instance()
{
    static OcrEngine engine;
    return &engine;
}

bool OcrEngine::resourcesReady() const
{
    QMutexLocker lock(&engineMutex());
    return loaded().ensure();
}

QString OcrEngine::resourceError() const
{
    QMutexLocker lock(&engineMutex());
    LoadedEngine& engine = loaded();
    engine.ensure();
    return engine.error.isEmpty() ? tr("ui.ocrNotReady") : engine.error;
}

OcrResult OcrEngine::recognize(const QImage& image) const
{
    return recognize(image, {});
}

OcrResult OcrEngine::recognize(const QImage& image, const QList<QRect>& windows) const
{
    // Converted before the lock: a large QImage conversion may wait for the global thread
    // pool, whose threads can all be waiting for this lock.
    const cv::Mat bgr = image.isNull() ? cv::Mat() : qImageToBgr(image);
    const OcrSelectionGround ground(bgr);
    QMutexLocker lock(&engineMutex());
    LoadedEngine& engine = loaded();
    OcrResult result;
    if (!engine.ensure()) {
        result.error = engine.error.isEmpty() ? tr("ui.ocrNotReady") : engine.error;
        return result;
    }
    result.ready = true;
    if (image.isNull()) {
        qWarning() << "[Screenshot] OCR aborted: image is null";
        result.error = tr("ui.invalidSelection");
        return result;
    }
    if (bgr.empty()) {
        result.error = tr("ui.invalidSelection");
        return result;
    }

    const PictureReading plain = readPicture(engine, bgr, windows);
    QList<OcrLine> lines = plain.lines;
    // A selection drawn on its text's ink is read again within ground of its own for the lines at
    // those edges only: the ground changes the picture the detector sees, and the lines away from
    // them would read otherwise.
    if (ground.grounded()) {
        const PictureReading grounded = readPicture(engine, ground.picture(), ground.toPicture(windows));
        lines = ground.withEdgeLines(plain.lines, ground.toSelection(grounded.lines));
    }
    if (lines.isEmpty() && !plain.detected) {
        result.error = plain.error;
        return result;
    }
    for (OcrLine& line : lines)
        line.score = 1.0f;
    result.lines = windows.isEmpty() ? sortOcrLines(lines, plain.found) : sortOcrLines(lines, windows, plain.found);
    return result;
}

QList<QRectF> OcrEngine::detectBoxes(const QImage& image) const
{
    const cv::Mat bgr = image.isNull() ? cv::Mat() : qImageToBgr(image); // before the lock, as above
    QMutexLocker lock(&engineMutex());
    LoadedEngine& engine = loaded();
    if (!engine.ensure()) {
        qWarning() << "[Screenshot] OCR detect aborted: resources not ready";
        return {};
    }
    if (image.isNull()) {
        qWarning() << "[Screenshot] OCR detect aborted: image is null";
        return {};
    }
    if (bgr.empty()) {
        qWarning() << "[Screenshot] OCR detect aborted: empty bgr";
        return {};
    }
    QString error;
    QList<QRectF> boxes;
    for (const OcrTextRegion& region : detectTextRegions(engine, bgr, &error))
        boxes.append(region.bounds);
    if (!error.isEmpty())
        qWarning().noquote() << "[Screenshot] OCR detect failed:" << error;
    qDebug() << "[Screenshot] OCR detect boxes=" << boxes.size();
    return boxes;
}

void OcrEngine::releaseIdleMemory() const
{
    QMutexLocker lock(&engineMutex());
    if (engineMade)
        loaded().unload();
}
