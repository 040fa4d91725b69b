#pragma once

// File descriptors held back for the moment the process runs out of them.
//
// On X11 every new window gets its pixel buffer as shared memory handed over by file
// descriptor; with none left, Qt waits for that reply for ever and the program hangs. Every new
// Qt thread opens one for its event loop's wake-up, and without it GLib aborts the process. Work
// that opens windows or starts threads checks enoughFor() first. When it is short, the reserve is
// released so that a message saying so can still be shown, and held again once that message is
// gone.
class DescriptorReserve
{
public:
    DescriptorReserve() = delete;

    // What a new Qt thread takes while it runs: the wake-up of its event loop (GLib's eventfd).
    static constexpr int kPerThread = 1;

    // What a message window needs while it is being shown: its own two, and the threads Qt may
    // start to convert an image while it paints (or the window behind it repaints).
    static int size();
    // Holds size() descriptors, or as many of them as can be opened; nothing when already held.
    static void hold();
    static void release();
    static int held();
    // Descriptors the process may still open: its soft limit less those open (the reserve among
    // them). 0 when that cannot be told, which takes a descriptor itself.
    static int available();
    // Whether `descriptors` can still be opened with `threads` new Qt threads running beside them.
    static bool enoughFor(int descriptors, int threads);
    // Whether a file dialog and the file written after it can be had: the dialog's windows, its
    // file system model's watcher, icon and completer files, the thread that reads the folder.
    static bool enoughForFileDialog();
    // The threads Qt may start at once to convert or scale one large image (one per core).
    static int imageWorkThreads();
};
