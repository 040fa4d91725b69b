#pragma once

#include <corelith/corelith_export.h>

#include <QString>

namespace opalyn::core {

// Test runs move files under these roots. Empty when no test root is configured.
// Sources: the environment variables "OPALYN_CI_TEST_ROOT" and "OPALYN_CI_TEST_APP_ROOT".
CORELITH_EXPORT QString ciTestRootFromEnvironment();
CORELITH_EXPORT QString ciTestAppRootFromEnvironment();

} // namespace opalyn::core
