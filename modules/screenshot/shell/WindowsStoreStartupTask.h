#pragma once

// Auto-start of a packaged installation through its declared start-up task ("LMScreenStartup").
// Ordinary installations start through the registry value that the settings dialog and the
// installer manage; on Linux every installation is an ordinary one.
bool isWindowsPackagedApp();
// True when packaged and the task is enabled, by the user or by a policy.
bool windowsStoreStartupTaskEnabled();
// 0 done, 1 failed, 2 refused because the user disabled the task, 3 refused by a policy.
int applyWindowsStoreStartupTask(bool enable);
// At start-up: a stored wish to start with the system enables the task; a refusal clears the wish.
void syncWindowsStoreAutoStartFromSettings();
