#include "OcrPipeline.h"

#include <QFile>
#include <QImage>

#include <opencv2/imgproc.hpp>

#include <algorithm>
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

int roundUp(int value, int step)
{
    return (value + step - 1) / step * step;
}

} // namespace

cv::Mat qImageToBgr(const QImage& image)
{
    if (image.isNull())
        return cv::Mat();
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull() || rgb.width() <= 0 || rgb.height() <= 0)
        return cv::Mat();
    const cv::Mat view(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                       size_t(rgb.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(view, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

cv::Size ocrDetectionInputSize(int imageRows, int imageCols)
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

int ocrRecognitionInputWidth(int cropCols, int cropRows)
{
    int width = int(std::lround(float(kRecognitionHeight) / float(cropRows) * float(cropCols)));
    if (width < 9)
        width = 8;
    return roundUp(width, kRecognitionAlign);
}

QList<QRectF> ocrBoxesFromProbabilityMap(const float* map, int rows, int cols, int imageRows, int imageCols)
{
    QList<QRectF> boxes;
    if (!map || rows < 1 || cols < 1)
        return boxes;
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
        const double area = cv::contourArea(contour);
        if (area < kMinRegionArea)
            continue;
        cv::RotatedRect region = cv::minAreaRect(contour);
        const float perimeter = float(cv::arcLength(contour, true));
        const float distance = perimeter > 1.0f ? float(area) * kUnclipRatio / perimeter : 1.5f;
        region.size.width += 2.0f * distance;
        region.size.height += 2.0f * distance;

        cv::Point2f corners[4];
        region.points(corners);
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

cv::Mat ocrCropForRecognition(const cv::Mat& bgr, const QRectF& box)
{
    const QRectF clipped = box.intersected(QRectF(0, 0, bgr.cols, bgr.rows));
    if (clipped.width() < 2.0 || clipped.height() < 2.0)
        return cv::Mat();
    const int x = std::max(0, int(clipped.x()));
    const int y = std::max(0, int(clipped.y()));
    const int width = std::min(std::max(1, int(clipped.width())), bgr.cols - x);
    const int height = std::min(std::max(1, int(clipped.height())), bgr.rows - y);
    if (width < 1 || height < 1)
        return cv::Mat();
    cv::Mat crop = bgr(cv::Rect(x, y, width, height)).clone();
    if (crop.empty())
        return crop;
    if (double(crop.rows) > 1.5 * double(crop.cols))
        cv::rotate(crop, crop, cv::ROTATE_90_CLOCKWISE);
    return crop;
}

QString ocrCtcGreedyDecode(const float* logits, int steps, int classes, const QList<QString>& dictionary)
{
    QString text;
    if (!logits || steps < 1 || classes < 2)
        return text;
    int previous = -1;
    for (int t = 0; t < steps; ++t) {
        const float* row = logits + size_t(t) * size_t(classes);
        int best = 0;
        for (int k = 1; k < classes; ++k) {
            if (row[k] > row[best])
                best = k;
        }
        if (best > 0 && best != previous && best - 1 < dictionary.size())
            text += dictionary.at(best - 1);
        previous = best;
    }
    return text;
}

QList<QString> ocrSplitCharacterPayload(const QString& payload)
{
    QList<QString> entries;
    if (!payload.contains(QLatin1Char('\n'))) {
        for (const QChar unit : payload) {
            if (unit != QChar(0))
                entries.append(QString(unit));
        }
        return entries;
    }
    const QStringList parts = payload.split(QLatin1Char('\n'));
    for (QString part : parts) {
        part.remove(QLatin1Char('\r'));
        if (!part.isEmpty())
            entries.append(part);
    }
    return entries;
}

QList<QString> ocrReadDictFile(const QString& path)
{
    QList<QString> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entries;
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine());
        line.remove(QLatin1Char('\r'));
        if (line.endsWith(QLatin1Char('\n')))
            line.chop(1);
        if (!line.isEmpty())
            entries.append(line);
    }
    return entries;
}
