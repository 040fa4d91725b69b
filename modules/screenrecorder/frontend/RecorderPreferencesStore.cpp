/*
 * Carries the recorder's choices between the tool bar and the user's settings: a load reads keys
 * with a default for each missing one and hands the values to the tool bar's setters, a save
 * writes what the getters return. The tool bar calls stop with a warning on a null tool bar,
 * before any settings are opened. Formats, suffixes and camera names pass through a fixed set of
 * accepted values, so an unknown one ends as a fallback; for the video format and the export
 * suffix the load also writes the correction back.
 */
#include "RecorderPreferencesStore.h"

#include "RecorderToolBarWidget.h"

#include <platform/SettingsFile.h>

#include <QDebug>
#include <QSettings>


// The caller owns the result and must let it go out of scope soon: a QSettings object writes its
// pending changes when it is destroyed, which is how the save methods get by without a sync call.
std::unique_ptr<QSettings> RecorderPreferencesStore::makeSettings()
{
    return std::make_unique<SettingsFile>(
        SettingsFile::userScopePath(QStringLiteral("Opalyn"), QStringLiteral("ScreenRecorder")));
}

void RecorderPreferencesStore::loadAudioSettings(RecorderToolBarWidget* toolbar) const
{
    if (!toolbar) {
        qWarning() << "[ScreenRecorder] loadAudioSettings aborted: toolbar is null";
        return;
    }
    const auto settings = makeSettings();
    // System audio comes first and the microphone second. Both are plain bools, so swapped
    // arguments would compile unnoticed. Both are on when nothing is stored.
    toolbar->setAudioSelection(settings->value(QStringLiteral("audio/captureSystemAudio"), true).toBool(),
                               settings->value(QStringLiteral("audio/captureMicrophone"), true).toBool());
}

void RecorderPreferencesStore::saveAudioSettings(const RecorderToolBarWidget* toolbar) const
{
    if (!toolbar) {
        qWarning() << "[ScreenRecorder] saveAudioSettings aborted: toolbar is null";
        return;
    }
    const auto settings = makeSettings();
    settings->setValue(QStringLiteral("audio/captureMicrophone"), toolbar->captureMicrophone());
    settings->setValue(QStringLiteral("audio/captureSystemAudio"), toolbar->captureSystemAudio());
}

// Lets just two values through: 2 stays 2, and everything else, such as 0, 5 or -1, becomes 6.
// RecorderPathResolver::fileExtensionFor gives 2 the suffix "mkv" and other values "webm".
int RecorderPreferencesStore::normalizedVideoFileFormat(int format)
{
    return format == 2 ? 2 : 6;
}

void RecorderPreferencesStore::loadCaptureSettings(RecorderToolBarWidget* toolbar) const
{
    if (!toolbar) {
        qWarning() << "[ScreenRecorder] loadCaptureSettings aborted: toolbar is null";
        return;
    }
    const auto settings = makeSettings();
    const QString formatKey = QStringLiteral("capture/videoFileFormat");
    // A missing key reads as 2, while stored text that is no number reads as 0 and is then
    // normalised to 6.
    const int stored = settings->value(formatKey, 2).toInt();
    const int format = normalizedVideoFileFormat(stored);
    // Written back only on a difference, so a load with a valid or missing key leaves the file
    // untouched. A stored 9, for example, is replaced by 6 here.
    if (stored != format)
        settings->setValue(formatKey, format);
    toolbar->setVideoFileFormat(format);
    // The frame rates and the quality go to the tool bar as stored; no range is checked at this
    // point.
    toolbar->setVideoFrameRate(settings->value(QStringLiteral("capture/videoFrameRate"), 60).toInt());
    toolbar->setAnimatedFrameRate(settings->value(QStringLiteral("capture/animatedFrameRate"), 8).toInt());
    toolbar->setVideoQuality(settings->value(QStringLiteral("capture/videoQuality"), 0).toInt());
    int hints = settings->value(QStringLiteral("capture/inputHintMode"), 0).toInt();
    if (hints < 0 || hints > 3)
        hints = settings->value(QStringLiteral("capture/showOperationHints"), false).toBool() ? 3 : 0;
    toolbar->setInputHintMode(hints);
    // "webp", "gif" and "none" decide on their own. With a missing or unknown value the boolean
    // "capture/gifMode" is asked instead, so a file holding just gifMode=true still turns GIF on.
    // No branch switches a mode off: after "none" the tool bar keeps the mode it had before the
    // call.
    const QString animated = settings->value(QStringLiteral("capture/animatedFormat")).toString();
    if (animated == QLatin1String("webp"))
        toolbar->setWebpMode(true);
    else if (animated == QLatin1String("gif"))
        toolbar->setGifMode(true);
    else if (animated != QLatin1String("none") && settings->value(QStringLiteral("capture/gifMode"), false).toBool())
        toolbar->setGifMode(true);
}

void RecorderPreferencesStore::saveCaptureSettings(const RecorderToolBarWidget* toolbar) const
{
    if (!toolbar) {
        qWarning() << "[ScreenRecorder] saveCaptureSettings aborted: toolbar is null";
        return;
    }
    const auto settings = makeSettings();
    // Normalised on the way out as well, so this key is written as 2 or 6 whatever the tool bar
    // returns.
    settings->setValue(QStringLiteral("capture/videoFileFormat"), normalizedVideoFileFormat(toolbar->videoFileFormat()));
    settings->setValue(QStringLiteral("capture/videoFrameRate"), toolbar->configuredVideoFrameRate());
    settings->setValue(QStringLiteral("capture/animatedFrameRate"), toolbar->configuredAnimatedFrameRate());
    settings->setValue(QStringLiteral("capture/videoQuality"), toolbar->videoQuality());
    settings->setValue(QStringLiteral("capture/inputHintMode"), toolbar->inputHintMode());
    // WebP is tested first and wins if both modes are reported on. "none" is written out rather
    // than the key left away, because a missing key would make the load fall back to the gifMode
    // boolean.
    settings->setValue(QStringLiteral("capture/animatedFormat"),
                       toolbar->webpMode() ? QStringLiteral("webp")
                                           : toolbar->gifMode() ? QStringLiteral("gif") : QStringLiteral("none"));
    settings->setValue(QStringLiteral("capture/gifMode"), toolbar->gifMode());
}

// Trims, lowers the case and drops one leading dot before comparing: " .MKV " gives "mkv", while
// "..gif" keeps a dot, matches nothing and gives "webm", as "mp4" and an empty string do.
QString RecorderPreferencesStore::normalizedExportSuffix(const QString& suffix)
{
    QString s = suffix.trimmed().toLower();
    if (s.startsWith(QLatin1Char('.')))
        s.remove(0, 1);
    if (s == QLatin1String("mkv") || s == QLatin1String("gif") || s == QLatin1String("webp"))
        return s;
    return QStringLiteral("webm");
}

// Either pointer may be null when the caller does not want that value; the stored suffix is
// corrected even if no suffix is asked for.
void RecorderPreferencesStore::loadExportSettings(QString* directory, QString* suffix) const
{
    const auto settings = makeSettings();
    if (directory)
        *directory = settings->value(QStringLiteral("export/lastSaveDirectory")).toString();
    const QString key = QStringLiteral("export/lastSaveSuffix");
    const QString stored = settings->value(key).toString();
    const QString normal = normalizedExportSuffix(stored);
    // An empty stored value is left alone, so a suffix that was not chosen yet stays unset in the
    // file although the caller receives "webm". A stored ".GIF" is rewritten as "gif".
    if (!stored.isEmpty() && stored != normal)
        settings->setValue(key, normal);
    if (suffix)
        *suffix = normal;
}

// Everything is read into a local layout first, so the caller's layout is replaced as a whole, or
// left as it was when the tool bar is null. The layout may be null. The tool bar receives the
// enabled flag, shape, size preset and corner; size ratio, position, mirror flag and device id are
// handed over through the layout alone.
void RecorderPreferencesStore::loadCameraSettings(RecorderToolBarWidget* toolbar, RecorderCameraLayout* layout) const
{
    if (!toolbar) {
        qWarning() << "[ScreenRecorder] loadCameraSettings aborted: recordToolbar is null";
        return;
    }
    const auto settings = makeSettings();
    RecorderCameraLayout read;
    read.enabled = settings->value(QStringLiteral("camera/enabled"), false).toBool();
    // The comparison is exact: "rect" alone gives a rectangle, and any other text, "Rect"
    // included, gives a circle. The size preset below falls back to medium in the same way.
    read.shape = settings->value(QStringLiteral("camera/shape"), QStringLiteral("circle")).toString()
                         == QLatin1String("rect")
                     ? RecorderCameraShape::Rectangle
                     : RecorderCameraShape::Circle;
    const QString size = settings->value(QStringLiteral("camera/sizePreset"), QStringLiteral("medium")).toString();
    read.sizePreset = size == QLatin1String("small")   ? RecorderCameraSizePreset::Small
                      : size == QLatin1String("large") ? RecorderCameraSizePreset::Large
                                                       : RecorderCameraSizePreset::Medium;
    read.sizeRatio = settings->value(QStringLiteral("camera/sizeRatio"), 0.0).toDouble();
    // The number comes from an editable file, so it passes through clampedCorner before it is used
    // as a corner.
    read.cornerAnchor = RecorderCameraLayout::clampedCorner(settings->value(QStringLiteral("camera/cornerAnchor"), 3).toInt());
    read.normX = settings->value(QStringLiteral("camera/normX"), 0.0).toDouble();
    read.normY = settings->value(QStringLiteral("camera/normY"), 0.0).toDouble();
    read.mirror = settings->value(QStringLiteral("camera/mirror"), true).toBool();
    read.deviceId = settings->value(QStringLiteral("camera/deviceId"), QByteArray()).toByteArray();

    toolbar->setCameraEnabled(read.enabled);
    toolbar->setCameraShape(read.shape);
    toolbar->setCameraSizePreset(read.sizePreset);
    toolbar->setCameraCorner(read.cornerAnchor);
    if (layout)
        *layout = read;
}

// The size ratio and the position in the layout are not written, so their keys keep what the file
// held before the call.
void RecorderPreferencesStore::saveCameraSettings(const RecorderToolBarWidget* toolbar,
                                                  const RecorderCameraLayout& layout) const
{
    if (!toolbar) {
        qWarning() << "[ScreenRecorder] saveCameraSettings aborted: recordToolbar is null";
        return;
    }
    const auto settings = makeSettings();
    settings->setValue(QStringLiteral("camera/enabled"), toolbar->cameraEnabled());
    // These words must match the ones loadCameraSettings compares with; a different spelling would
    // be read back as the circle or the medium size without any message.
    settings->setValue(QStringLiteral("camera/shape"), toolbar->cameraShape() == RecorderCameraShape::Circle
                                                           ? QStringLiteral("circle")
                                                           : QStringLiteral("rect"));
    const RecorderCameraSizePreset preset = toolbar->cameraSizePreset();
    settings->setValue(QStringLiteral("camera/sizePreset"), preset == RecorderCameraSizePreset::Small   ? QStringLiteral("small")
                                                            : preset == RecorderCameraSizePreset::Large ? QStringLiteral("large")
                                                                                                        : QStringLiteral("medium"));
    settings->setValue(QStringLiteral("camera/cornerAnchor"), toolbar->cameraCorner());
    settings->setValue(QStringLiteral("camera/deviceId"), toolbar->cameraDeviceId());
    settings->setValue(QStringLiteral("camera/mirror"), layout.mirror);
}
