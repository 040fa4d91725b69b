/*
 * Finds text in an image with two ONNX models run one after the other. The detection model turns
 * the whole image into a probability map, whose blobs become boxes in image pixels; each box is
 * then cropped and read by the recognition model, and its output is decoded through a dictionary.
 * Both sessions, the runtime they need and the dictionary live in one State, which load() has to
 * fill before recognize() can give text. The lines are put in reading order only at the end, since
 * the boxes come in contour order.
 */
#include "OcrBaselineEngine.h"

#include "OcrPipeline.h"
#include "OcrRuntimeRoot.h"
#include "OrtSessionHandle.h"

#include <QDir>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr int kDetectionMaxSide = 960;
constexpr int kDetectionAlign = 32;
constexpr int kRecognitionHeight = 48;
constexpr int kRecognitionAlign = 8;
constexpr float kTextProbability = 0.3f;
constexpr double kMinRegionArea = 6.0;
constexpr float kUnclipRatio = 1.6f;
constexpr double kMinBoxSide = 4.0;

QString noText(OrtEngineValues::Failure)
{
    return QStringLiteral("baseline failure");
}

const OrtEngineValues kBaselineValues{"lmocr-baseline", 2, ORT_ENABLE_ALL, &noText,
                                      "[bench] baseline runtime load failed:", "[bench] baseline handle never opened"};

// Integer division drops the remainder after step - 1 is added, so multiples stay as they are:
// with step 32, 541 gives 572 / 32 = 17 and so 544, while 544 stays 544. Expects a value that is
// not negative and a step above zero.
int roundUp(int value, int step)
{
    return (value + step - 1) / step * step;
}

cv::Mat toBgr(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // The view borrows the pixels of rgb and must not outlive it; cvtColor fills a Mat of its own,
    // which can be returned. The row stride is passed because QImage pads its rows, so they may be
    // longer than three bytes per pixel.
    const cv::Mat view(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                       size_t(rgb.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(view, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

// Shrinks only images whose longer side exceeds the limit, then rounds each side up to the
// alignment on its own. An image of 1920 x 1080 is scaled by 0.5 to 960 x 540 and becomes 960 x
// 544. The proportions can shift a little, which is why boxesFromMap scales x and y separately.
cv::Size detectionInputSize(int imageRows, int imageCols)
{
    int rows = imageRows;
    int cols = imageCols;
    const int longest = std::max(imageRows, imageCols);
    if (longest > kDetectionMaxSide) {
        const float scale = float(kDetectionMaxSide) / float(longest);
        rows = std::max(kDetectionAlign, int(std::lround(float(imageRows) * scale)));
        cols = std::max(kDetectionAlign, int(std::lround(float(imageCols) * scale)));
    }
    rows = std::max(kDetectionAlign, roundUp(rows, kDetectionAlign));
    cols = std::max(kDetectionAlign, roundUp(cols, kDetectionAlign));
    return cv::Size(cols, rows);
}

QList<QRectF> boxesFromMap(const float* map, int rows, int cols, int imageRows, int imageCols)
{
    QList<QRectF> boxes;
    const cv::Mat probability(rows, cols, CV_32F, const_cast<float*>(map));
    cv::Mat thresholded;
    cv::threshold(probability, thresholded, kTextProbability, 255.0, cv::THRESH_BINARY);
    cv::Mat mask;
    thresholded.convertTo(mask, CV_8U);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    const float sx = float(imageCols) / float(cols);
    const float sy = float(imageRows) / float(rows);
    for (const std::vector<cv::Point>& contour : contours) {
        // The area is that of the polygon through the border pixels, so a blob one pixel thick
        // counts as 0 and is dropped.
        const double area = cv::contourArea(contour);
        if (area < kMinRegionArea)
            continue;
        cv::RotatedRect region = cv::minAreaRect(contour);
        const float perimeter = float(cv::arcLength(contour, true));
        // Grows the region on every side by area times ratio over perimeter, in map pixels. A
        // contour of 100 x 10 has area 1000 and perimeter 220, so the distance is about 7.3 and
        // the region becomes about 114.5 x 24.5.
        const float distance = perimeter > 1.0f ? float(area) * kUnclipRatio / perimeter : 1.5f;
        region.size.width += 2.0f * distance;
        region.size.height += 2.0f * distance;
        cv::Point2f corners[4];
        region.points(corners);
        // A tilted region is replaced by the upright rectangle around its four corners, as the
        // crop is cut along the axes.
        float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
        for (const cv::Point2f& corner : corners) {
            minX = std::min(minX, corner.x);
            maxX = std::max(maxX, corner.x);
            minY = std::min(minY, corner.y);
            maxY = std::max(maxY, corner.y);
        }
        const QRectF box(double(minX) * sx, double(minY) * sy, double(maxX - minX) * sx, double(maxY - minY) * sy);
        if (box.width() >= kMinBoxSide && box.height() >= kMinBoxSide)
            boxes.append(box);
    }
    return boxes;
}

cv::Mat cropForRecognition(const cv::Mat& bgr, const QRectF& box)
{
    const QRectF clipped = box.intersected(QRectF(0, 0, bgr.cols, bgr.rows));
    // An empty Mat tells recognize() to skip the box. Boxes can reach past the image after
    // growing, hence the clipping first.
    if (clipped.width() < 2.0 || clipped.height() < 2.0)
        return cv::Mat();
    const int x = std::max(0, int(clipped.x()));
    const int y = std::max(0, int(clipped.y()));
    const int width = std::min(std::max(1, int(clipped.width())), bgr.cols - x);
    const int height = std::min(std::max(1, int(clipped.height())), bgr.rows - y);
    if (width < 1 || height < 1)
        return cv::Mat();
    cv::Mat crop = bgr(cv::Rect(x, y, width, height)).clone();
    // Clearly upright crops are taken for vertical text and laid on their side: at 20 pixels wide,
    // 30 high stays and 31 is turned. The box itself is not changed.
    if (double(crop.rows) > 1.5 * double(crop.cols))
        cv::rotate(crop, crop, cv::ROTATE_90_CLOCKWISE);
    return crop;
}

// Keeps the crop's proportions at the fixed height, then rounds up: a crop of 101 x 20 gives 242
// and so 248. The crop must have at least one row, as its height is the divisor.
int recognitionInputWidth(int cropCols, int cropRows)
{
    int width = int(std::lround(float(kRecognitionHeight) / float(cropRows) * float(cropCols)));
    if (width < 9)
        width = 8;
    return roundUp(width, kRecognitionAlign);
}

QString ctcDecode(const float* logits, int steps, int classes, const QList<QString>& dictionary)
{
    QString text;
    int previous = -1;
    for (int t = 0; t < steps; ++t) {
        const float* row = logits + size_t(t) * size_t(classes);
        int best = 0;
        for (int k = 1; k < classes; ++k) {
            if (row[k] > row[best])
                best = k;
        }
        // Class 0 is the CTC blank, so class k stands for dictionary entry k - 1. Repeats merge
        // unless a blank lies between them: best classes 5, 5, 0, 5 write entry 4 twice. For that,
        // previous has to be updated on blanks too.
        if (best > 0 && best != previous && best - 1 < dictionary.size())
            text += dictionary.at(best - 1);
        previous = best;
    }
    return text;
}

} // namespace

struct OcrBaselineEngine::State {
    // This body runs before any member is destroyed. Members then go in reverse order of
    // declaration, so runtime, declared first, outlives both handles.
    ~State()
    {
        rec.abandonAtExit();
        det.abandonAtExit();
    }
    OrtRuntime runtime{kBaselineValues};
    OrtSessionHandle det{kBaselineValues};
    OrtSessionHandle rec{kBaselineValues};
    QList<QString> dictionary;
};

OcrBaselineEngine::OcrBaselineEngine() : m_state(new State) {}

OcrBaselineEngine::~OcrBaselineEngine()
{
    delete m_state;
}

bool OcrBaselineEngine::load(QString* error)
{
    if (!loadOrtRuntime(m_state->runtime, error))
        return false;
    const QDir models(QDir(ocrRuntimeRoot()).filePath(QStringLiteral("models")));
    if (!m_state->det.open(m_state->runtime, models.filePath(QStringLiteral("PP-OCRv6_det_small.onnx")), error)
        || !m_state->rec.open(m_state->runtime, models.filePath(QStringLiteral("PP-OCRv6_rec_small.onnx")), error))
        return false;
    m_state->dictionary = ocrReadDictFile(models.filePath(QStringLiteral("ppocrv6_small_dict.txt")));
    return !m_state->dictionary.isEmpty();
}

OcrResult OcrBaselineEngine::recognize(const QImage& image)
{
    OcrResult result;
    result.ready = true;
    const cv::Mat bgr = toBgr(image);
    const cv::Size size = detectionInputSize(bgr.rows, bgr.cols);
    std::vector<float> input;
    fillNchwNormalize(bgr, size, cv::Scalar(0.485, 0.456, 0.406), cv::Scalar(0.229, 0.224, 0.225), input);
    std::vector<float> output;
    std::vector<int64_t> shape;
    // A failed detection run yields a ready result without lines, whereas a failed recognition run
    // further down loses only its own box.
    if (!runSession(m_state->runtime, m_state->det, input, {1, 3, size.height, size.width}, output, shape, nullptr)
        || shape.size() < 4)
        return result;
    // The boxes must be taken now, because the recognition runs below reuse input, output and
    // shape.
    const QList<QRectF> boxes = boxesFromMap(output.data(), int(shape[2]), int(shape[3]), bgr.rows, bgr.cols);
    QList<OcrLine> lines;
    for (const QRectF& box : boxes) {
        const cv::Mat crop = cropForRecognition(bgr, box);
        if (crop.empty())
            continue;
        const int width = recognitionInputWidth(crop.cols, crop.rows);
        fillNchwNormalize(crop, cv::Size(width, kRecognitionHeight), cv::Scalar::all(0.5), cv::Scalar::all(0.5), input);
        if (!runSession(m_state->runtime, m_state->rec, input, {1, 3, kRecognitionHeight, width}, output, shape,
                        nullptr)
            || shape.size() != 3)
            continue;
        const QString text = ctcDecode(output.data(), int(shape[1]), int(shape[2]), m_state->dictionary).trimmed();
        if (!text.isEmpty())
            lines.append(OcrLine{box, text, 1.0f});
    }
    result.lines = sortOcrLines(lines);
    return result;
}
