#include "RecorderPreferencesStore.h"

#include "RecorderToolBarWidget.h"

#include <QDebug>
#include <QSettings>

std::unique_ptr<QSettings> RecorderPreferencesStore::makeSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Opalyn"),
                                       QStringLiteral("ScreenRecorder"));
}

void RecorderPreferencesStore::loadAudioSettings(RecorderToolBarWidget* toolbar) const
{
    if (!toolbar) {
        qWarning() << "[ScreenRecorder] loadAudioSettings aborted: toolbar is null";
        return;
    }
    const auto settings = makeSettings();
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
    const int stored = settings->value(formatKey, 2).toInt();
    const int format = normalizedVideoFileFormat(stored);
    if (stored != format)
        settings->setValue(formatKey, format);
    toolbar->setVideoFileFormat(format);
    toolbar->setVideoFrameRate(settings->value(QStringLiteral("capture/videoFrameRate"), 60).toInt());
    toolbar->setAnimatedFrameRate(settings->value(QStringLiteral("capture/animatedFrameRate"), 8).toInt());
    toolbar->setVideoQuality(settings->value(QStringLiteral("capture/videoQuality"), 0).toInt());
    int hints = settings->value(QStringLiteral("capture/inputHintMode"), 0).toInt();
    if (hints < 0 || hints > 3)
        hints = settings->value(QStringLiteral("capture/showOperationHints"), false).toBool() ? 3 : 0;
    toolbar->setInputHintMode(hints);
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
    settings->setValue(QStringLiteral("capture/videoFileFormat"), normalizedVideoFileFormat(toolbar->videoFileFormat()));
    settings->setValue(QStringLiteral("capture/videoFrameRate"), toolbar->configuredVideoFrameRate());
    settings->setValue(QStringLiteral("capture/animatedFrameRate"), toolbar->configuredAnimatedFrameRate());
    settings->setValue(QStringLiteral("capture/videoQuality"), toolbar->videoQuality());
    settings->setValue(QStringLiteral("capture/inputHintMode"), toolbar->inputHintMode());
    settings->setValue(QStringLiteral("capture/animatedFormat"),
                       toolbar->webpMode() ? QStringLiteral("webp")
                                           : toolbar->gifMode() ? QStringLiteral("gif") : QStringLiteral("none"));
    settings->setValue(QStringLiteral("capture/gifMode"), toolbar->gifMode());
}

QString RecorderPreferencesStore::normalizedExportSuffix(const QString& suffix)
{
    QString s = suffix.trimmed().toLower();
    if (s.startsWith(QLatin1Char('.')))
        s.remove(0, 1);
    if (s == QLatin1String("mkv") || s == QLatin1String("gif") || s == QLatin1String("webp"))
        return s;
    return QStringLiteral("webm");
}

void RecorderPreferencesStore::loadExportSettings(QString* directory, QString* suffix) const
{
    const auto settings = makeSettings();
    if (directory)
        *directory = settings->value(QStringLiteral("export/lastSaveDirectory")).toString();
    const QString key = QStringLiteral("export/lastSaveSuffix");
    const QString stored = settings->value(key).toString();
    const QString normal = normalizedExportSuffix(stored);
    if (!stored.isEmpty() && stored != normal)
        settings->setValue(key, normal);
    if (suffix)
        *suffix = normal;
}
