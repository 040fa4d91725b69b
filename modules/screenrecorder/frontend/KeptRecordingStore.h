#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class HeldFolder;

// A recording kept after a failed export outlives the process that made it: a note in the
// private scratch folder names it (what it is, where it was meant to go, its frames or file), so
// that Quit, a crash or a closed card never lose it and the next start offers it again.
class KeptRecordingStore
{
public:
    KeptRecordingStore() = delete;

    struct Entry
    {
        int captureMode = 0;
        int frameRate = 30;
        int videoFileFormat = 0;
        QString keptPath;     // where it was meant to go; the name the user knows it by
        QString framesFolder; // GIF, WebP: the frames' folder in the scratch folder
        QString file;         // video: the file as far as it was written
        QString note;         // this note's path
        // Written when a recording begins to be finished (a video while it records, an animation
        // while it is exported): a program killed meanwhile leaves it, and the next start offers
        // the recording. A pending note of a running program is left to that program.
        bool pending = false;
        // A video whose file is not there at this start (a USB disk or a share not mounted yet):
        // its note stays, and it is offered as not found.
        bool missing = false;
    };

    // Writes the note; its path, or empty when the scratch folder cannot be had.
    static QString write(const Entry& entry);
    static void remove(const QString& note);
    // The notes of earlier runs whose recording is still there and ours: a frames folder of our
    // own name in the scratch folder, or a video file that is the one the note was written for
    // (the name the user knows, same file as noted, a recording by its first bytes); a real
    // folder or file of this user, no link, frames closed to others, a frame in the folder. Notes
    // naming nothing usable are removed; what they name is never touched.
    static QList<Entry> load();
    // The frame folders (names in the scratch folder) that notes keep from the start-up clean-up.
    static QStringList keptFrameFolderNames();
    // A frames folder name of ours: "lmscreen-anim-frames-<pid>-…".
    static bool isFramesFolderName(const QString& name);
    static QString framesFolderPrefix();
    // Takes an earlier run's frames folder over: held by this process and renamed to `prefix` and
    // six letters (left in place when its owner goes: autoRemove is off). Null when it is not a
    // private folder of ours or a running process still holds it.
    static std::shared_ptr<HeldFolder> adoptFrames(const QString& framesFolder, const QString& prefix);
};
