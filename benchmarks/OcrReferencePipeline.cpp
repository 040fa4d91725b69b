#include "OcrReferencePipeline.h"

#include "OcrRuntimeRoot.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>


bool OcrReferencePipeline::run(const QList<QImage>& pictures, int threads, QList<OcrResult>* results,
                               std::vector<double>* ms, QString* error)
{
    const QString modules = QDir::home().filePath(QStringLiteral(".cache/lmscreen/bench-reference/node_modules"));
    if (!QFileInfo::exists(QDir(modules).filePath(QStringLiteral("onnxruntime-node")))) {
        *error = QStringLiteral("onnxruntime-node is not installed under %1").arg(modules);
        return false;
    }
    QTemporaryDir work;
    QStringList files;
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        const QImage rgb = pictures.at(i).convertToFormat(QImage::Format_BGR888);
        QFile file(work.filePath(QStringLiteral("%1.bgr").arg(i)));
        if (!file.open(QIODevice::WriteOnly)) {
            *error = file.errorString();
            return false;
        }
        const qint32 header[4] = {0x38524742, qint32(rgb.width()), qint32(rgb.height()), 0}; // "BGR8"
        file.write(reinterpret_cast<const char*>(header), sizeof header);
        for (int y = 0; y < rgb.height(); ++y)
            file.write(reinterpret_cast<const char*>(rgb.constScanLine(y)), qint64(rgb.width()) * 3);
        files << file.fileName();
    }
    QProcess node;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NODE_PATH"), modules);
    node.setProcessEnvironment(environment);
    node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString script = QStringLiteral(LM_BENCH_SOURCE_DIR "/reference/ppocr-reference.mjs");
    node.start(QStringLiteral("node"), QStringList{script, QDir(ocrRuntimeRoot()).filePath(QStringLiteral("models")),
                                                   QString::number(threads)} + files);
    if (!node.waitForFinished(-1) || node.exitCode() != 0) {
        *error = QStringLiteral("node failed: %1").arg(node.errorString());
        return false;
    }
    for (const QByteArray& line : node.readAllStandardOutput().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        OcrResult result;
        result.ready = true;
        for (const QJsonValue& value : object.value(QStringLiteral("lines")).toArray()) {
            const QJsonObject l = value.toObject();
            const QJsonArray box = l.value(QStringLiteral("box")).toArray();
            result.lines.append(OcrLine{QRectF(box.at(0).toDouble(), box.at(1).toDouble(), box.at(2).toDouble(),
                                               box.at(3).toDouble()),
                                        l.value(QStringLiteral("text")).toString(), 1.0f});
        }
        results->append(result);
        ms->push_back(object.value(QStringLiteral("ms")).toDouble());
    }
    if (results->size() != pictures.size()) {
        *error = QStringLiteral("the reference answered for %1 of %2 pictures").arg(results->size()).arg(pictures.size());
        return false;
    }
    return true;
}
