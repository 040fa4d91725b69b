#include "StartupTaskRuntime.h"

namespace {

// A Linux installation is never a store package: there is no package identity and no declared
// start-up task. Auto-start goes through the registry value and the XDG autostart file instead.
class UnpackagedStartupTaskRuntime : public StartupTaskRuntime
{
public:
    QString name() const override { return QStringLiteral("none (installations are never packaged)"); }
    bool hasPackageIdentity() const override { return false; }
    qint32 getTask(const QString&, std::shared_ptr<TaskLookup>* operation) override
    {
        if (operation)
            operation->reset();
        return kNoPackage;
    }
};

} // namespace

std::shared_ptr<StartupTaskRuntime> createPlatformStartupTaskRuntime()
{
    return std::make_shared<UnpackagedStartupTaskRuntime>();
}
