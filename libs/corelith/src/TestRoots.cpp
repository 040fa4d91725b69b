/*
 * Reads test root directories from environment variables and normalises them, giving an empty
 * string when one is unset or blank.
 */
#include "corelith/TestRoots.h"

#include <QDir>

namespace opalyn::core {
namespace {

QString rootFromVariable(const char* name)
{
    const QString value = qEnvironmentVariable(name).trimmed();
    // For example, " /tmp/ci//x/ " becomes "/tmp/ci/x".
    return value.isEmpty() ? QString() : QDir::cleanPath(QDir::fromNativeSeparators(value));
}

} // namespace

QString ciTestRootFromEnvironment()
{
    return rootFromVariable("OPALYN_CI_TEST_ROOT");
}

QString ciTestAppRootFromEnvironment()
{
    return rootFromVariable("OPALYN_CI_TEST_APP_ROOT");
}

} // namespace opalyn::core
