#pragma once

#include <QString>

// Loading shared libraries at run time by path, for the libraries the program binds late
// (FFmpeg, ONNX Runtime). Loaded libraries stay loaded for the life of the process.
class DynamicLibrary
{
public:
    struct LoadResult {
        void* handle = nullptr;
        bool alreadyLoaded = false;
        QString error; // the loader's reason when handle is null
        explicit operator bool() const { return handle != nullptr; }
    };

    // Loads with global symbol visibility, so later loads by soname find this copy.
    static LoadResult load(const QString& path);
    static bool isLoaded(const QString& path);
    static void* resolve(void* handle, const char* symbol);
    // The file of the loaded library that defines the given address; empty if none.
    static QString pathOfLoadedAddress(const void* address);
    // The file a loaded library was opened from; empty for a null handle.
    static QString pathOf(void* handle);
};
