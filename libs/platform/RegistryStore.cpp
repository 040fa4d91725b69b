/*
 * Hands out the installed store if there is one, otherwise an INI-file default built on first need
 * and kept from then on.
 */
#include "platform/RegistryStore.h"

#include "linux/IniRegistryStore.h"

#include <QDebug>

#include <memory>

namespace {

RegistryStore* g_installed = nullptr;

} // namespace

RegistryStore& RegistryStore::current()
{
    if (g_installed)
        return *g_installed;
    // Built and logged once, even when threads arrive together; never built while another store is
    // installed.
    static const std::unique_ptr<IniRegistryStore> fallback = [] {
        auto store = std::make_unique<IniRegistryStore>(IniRegistryStore::defaultUserFile(),
                                                        IniRegistryStore::defaultMachineFile());
        qInfo() << "[Platform] registry store: INI file" << store->userFile();
        return store;
    }();
    return *fallback;
}

void RegistryStore::setCurrent(RegistryStore* store)
{
    g_installed = store;
}
