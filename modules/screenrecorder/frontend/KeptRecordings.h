#pragma once

#include <RecorderEncodePipeline.h>

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

class HeldFolder;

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
        std::shared_ptr<HeldFolder> frames;    // GIF, WebP
        QString file;                          // video
        QString note;                          // KeptRecordingStore's note, while kept
        QString path;                          // the name the user knows it by, while kept
        bool noted = false;                    // the note was written: it outlasts the program
        bool unfinished = false;               // video an earlier run left unfinished (its note pending)
        bool missing = false;                  // video whose file is not there at this start
    };
    // An export of a kept recording ended: the outcome, and the recording handed back.
    using Completion = std::function<void(const RecorderEncodePipeline::ExportOutcome& outcome, Recording retried)>;

    explicit KeptRecordings(RecorderEncodePipeline* pipeline);
    // Stops a finishing that still runs (it leaves the file as it was, still offered next time).
    ~KeptRecordings();

    // Keeps it under `path`; false when no note could be written (the cache disk is full): it then
    // lasts only while the program runs, and its frames or file are left where they are.
    bool keep(const QString& path, Recording kept);
    bool lastsOnlyWhileRunning(const QString& keptPath) const;
    // A note for a recording being finished (a video while it records, an animation while it is
    // exported), so that a program killed meanwhile leaves it to be offered at the next start.
    static QString notePending(const QString& path, const Recording& recording, const QString& framesFolder = QString());
    static void dropNote(const QString& note);
    bool contains(const QString& keptPath) const;
    QStringList paths() const;
    QString suffix(const QString& keptPath) const;
    // False when there is no such recording, no target, or another kept one is being saved.
    bool exportTo(const QString& keptPath, const QString& targetPath, const Completion& completion);
    void exportEnded() { m_exportRunning = false; }
    // False when its file is there and could not be removed: it stays kept.
    bool discard(const QString& keptPath);
    // Recordings that earlier runs left: kept (Quit with "Keep for later", a note that could not
    // be written) or being finished when the program was killed. Taken over and kept again here;
    // their paths, for the user to be offered them again.
    QStringList restore();

    // A video an earlier run left unfinished (killed while it recorded) has no length yet: it is
    // finished off the GUI thread, which `progress` (percent) and `done` hear of on the GUI thread.
    // False, with nothing started, when no thread or files can be had for it now.
    bool isUnfinished(const QString& keptPath) const;
    bool finishUnfinished(const QString& keptPath, const std::function<void(int)>& progress,
                          const std::function<void(bool finished)>& done);
    bool isBeingFinished(const QString& keptPath) const { return m_finishing.contains(keptPath); }
    // A noted video whose file is not there at this start (a disk not mounted yet): its note stays.
    bool isMissing(const QString& keptPath) const;
    // Looks for a missing one again; true when its file is there now (it is then kept as usual).
    bool lookAgain(const QString& keptPath);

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

    // The frames folder of a new GIF or WebP, held while this program runs (its mode and frame
    // rate in its name, so that frames a killed program left can be made into the animation they
    // were); null with the reason in `refusal` when no private folder could be had.
    static std::unique_ptr<HeldFolder> createFrameFolder(int captureMode, int frameRate, QString* refusal = nullptr);
    // Frames folders of programs that are gone: those holding frames are recordings and are kept
    // (restore offers them); only empty ones are removed.
    static int removeStaleFrameFolders();

private:
    static QString frameFolderPrefix(int captureMode, int frameRate);
    static QString writeNote(const Recording& kept, bool pending, const QString& framesFolder = QString());
    // Frames folders of gone programs that no note names, taken over under a name of their time.
    QStringList restoreUnnotedFrames();

    RecorderEncodePipeline* m_encodePipeline = nullptr;
    std::map<QString, Recording> m_recordings;
    bool m_exportRunning = false;
    QStringList m_finishing;
    // Set when this object goes: a finishing still running stops at its next packet.
    std::shared_ptr<std::atomic<bool>> m_stopFinishing = std::make_shared<std::atomic<bool>>(false);
};
