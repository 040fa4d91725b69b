#pragma once

#include <RecorderEncodePipeline.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class QTemporaryDir;

// The recordings whose file could not be made where they were meant to go: each stays, under
// that path, until it is saved elsewhere or discarded (the GIF's or WebP's frames, or the video
// file as far as it was written), and a note of KeptRecordingStore carries it past the program's
// end. Also the frames folders of animated recordings and their start-up clean-up.
class KeptRecordings
{
public:
    struct Recording
    {
        int captureMode = 0;
        int frameRate = 30;
        int videoFileFormat = 0;
        std::shared_ptr<QTemporaryDir> frames; // GIF, WebP
        QString file;                          // video
        QString note;                          // KeptRecordingStore's note, while kept
    };
    // An export of a kept recording ended: the outcome, and the recording handed back.
    using Completion = std::function<void(const RecorderEncodePipeline::ExportOutcome& outcome, Recording retried)>;

    explicit KeptRecordings(RecorderEncodePipeline* pipeline);

    void keep(const QString& path, Recording kept);
    bool contains(const QString& keptPath) const;
    QStringList paths() const;
    QString suffix(const QString& keptPath) const;
    // False when there is no such recording, no target, or another kept one is being saved.
    bool exportTo(const QString& keptPath, const QString& targetPath, const Completion& completion);
    void exportEnded() { m_exportRunning = false; }
    void discard(const QString& keptPath);
    QStringList restore();

    // What an export's outcome leaves: the saved file, or the failure in the user's words and,
    // when something could be kept, the path it is kept under.
    struct Settled
    {
        bool saved = false;
        QString path;
        QString message;
        QString keptPath;
    };
    Settled settle(const RecorderEncodePipeline::ExportOutcome& outcome, Recording retried);

    // The failure text of an export whose recording was kept: the cause (a
    // UserFileWriter::Failure) and that the recording waits to be saved elsewhere.
    // The user's words for an animated export that made no file (RecorderEncodePipeline's failures).
    static QString exportFailureText(int captureMode, int failure, const QString& outputPath);
    static QString failureText(int captureMode, int writerFailure, const QString& outputPath);

    static QString frameFolderTemplate();
    static int removeStaleFrameFolders();

private:
    RecorderEncodePipeline* m_encodePipeline = nullptr;
    std::map<QString, Recording> m_recordings;
    bool m_exportRunning = false;
};
