#pragma once

#include <QString>

#include <vector>

// Where the FFmpeg libraries come from, and whether they are bound.
class RecorderFfmpegRuntime
{
public:
    enum class Module { None, Avutil, Avcodec, Avformat, Swscale, Swresample };

    // One library of the FFmpeg set, in load order: each one's dependencies come before it.
    struct Library {
        const char* pattern;    // file name pattern inside a bundled folder
        const char* systemName; // soname loaded from the system when there is no bundle; null: none
        bool required;          // a bundle without it is incomplete
        Module module;          // the table keeps this library's handle
    };

    // Shared with the program's early preload, so both load the same files in the same order.
    static const std::vector<Library>& libraries();

    // "OPALYN_FFMPEG_RUNTIME_DIR" when set (created if missing), else "ffmpeg" beside the
    // program, else "../ffmpeg"; the first candidate when none exists.
    static QString bundledDllDirectory();
    // The folder the binding loads from: the configured folder always, the folder beside the
    // program when it holds FFmpeg libraries; empty when the system's libraries are used.
    static QString bundleDirectoryInUse();

    static bool ensureBundleLoaded();
    static bool isBundleLoaded();
};
