#pragma once

#include <corelith/corelith_export.h>

class QObject;

namespace opalyn::core::PluginGui {

// Deletes the object on the application's thread. From another thread the caller blocks
// until the GUI thread has done it, so it must not be a thread the GUI thread waits for.
CORELITH_EXPORT void deleteQObjectOnApplicationThread(QObject* object);

} // namespace opalyn::core::PluginGui
