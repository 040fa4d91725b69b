#pragma once

#include <QString>
#include <QtGlobal>

// What the user is told of a recording that ended early or unfinished, in the UI language: why
// it ended, which disk or folder was to blame, and what became of what was recorded.
class RecorderEndNotice
{
public:
    RecorderEndNotice() = delete;

    // A recorded length as the duration display shows it: mm:ss, or hh:mm:ss from an hour on.
    static QString lengthText(qint64 ms);
    // A video that stopped with a write failure or could not be finished, kept at `path`:
    // finished (complete) it says how long it is; `noted`: it outlasts the program.
    static QString videoKept(bool diskFull, bool complete, const QString& path, qint64 writtenMs, bool noted);
    // An animation whose frames stopped being saved in `folder` (cause in words): what it was
    // made of until then is saved at `savedPath`, or kept with `keptMessage`.
    static QString framesLost(const QString& folder, const QString& cause, bool saved, const QString& savedPath,
                              const QString& keptMessage);
};
