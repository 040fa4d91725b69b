#pragma once

#include "fake/FakeRegistryStore.h"

#include <support/PrivateTestHome.h>

// What a settings window test runs in: a private home, and a fake registry store in place of
// the real one while it lives.
class SettingsTestHome : public PrivateTestHome
{
public:
    SettingsTestHome() { RegistryStore::setCurrent(&m_store); }
    ~SettingsTestHome() { RegistryStore::setCurrent(nullptr); }
    SettingsTestHome(const SettingsTestHome&) = delete;
    SettingsTestHome& operator=(const SettingsTestHome&) = delete;

private:
    FakeRegistryStore m_store;
};
