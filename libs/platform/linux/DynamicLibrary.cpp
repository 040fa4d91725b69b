/*
 * Wraps the dynamic loader: load and isLoaded work by path, resolve and pathOf by handle, and
 * paths pass through QFile's name encoding both ways.
 */
#include "platform/DynamicLibrary.h"

#include <QFile>

#include <dlfcn.h>
#include <link.h>

DynamicLibrary::LoadResult DynamicLibrary::load(const QString& path)
{
    LoadResult result;
    const QByteArray native = QFile::encodeName(path);
    // With RTLD_NOLOAD this succeeds only if the library is already in the process. The handle
    // still counts as a new reference.
    if (void* handle = ::dlopen(native.constData(), RTLD_NOW | RTLD_GLOBAL | RTLD_NOLOAD)) {
        result.handle = handle;
        result.alreadyLoaded = true;
        return result;
    }
    // RTLD_NOW makes unresolved functions fail here, not at their first call.
    result.handle = ::dlopen(native.constData(), RTLD_NOW | RTLD_GLOBAL);
    if (!result.handle) {
        // Read once and straight away: dlerror clears its message when read.
        const char* reason = ::dlerror();
        result.error = reason ? QString::fromLocal8Bit(reason) : QStringLiteral("unknown error");
    }
    return result;
}

bool DynamicLibrary::isLoaded(const QString& path)
{
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return false;
    ::dlclose(handle); // drops only the reference NOLOAD just took
    return true;
}

void* DynamicLibrary::resolve(void* handle, const char* symbol)
{
    // A null handle must not reach dlsym, which could take it as a search through all global
    // symbols.
    return handle && symbol ? ::dlsym(handle, symbol) : nullptr;
}

QString DynamicLibrary::pathOfLoadedAddress(const void* address)
{
    Dl_info info{};
    if (!address || !::dladdr(address, &info) || !info.dli_fname)
        return QString();
    return QFile::decodeName(info.dli_fname);
}

QString DynamicLibrary::pathOf(void* handle)
{
    link_map* map = nullptr;
    if (!handle || ::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return QString();
    return QFile::decodeName(map->l_name);
}
