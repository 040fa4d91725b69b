#pragma once

// Start with the system, as the settings dialog reads and changes it, so that the check box and
// "settings/autoStart" always follow the real state. Packaged installations use their start-up
// task; every other installation the auto-start value "LMKTOpalyn", which the installer shares,
// together with the desktop session's autostart entry.
class SettingsAutoStart
{
public:
    SettingsAutoStart() = delete;

    // Whether the system will start this program at sign-in.
    static bool windowsAutoStartEnabled();
    // True when the change was applied. Only the packaged path shows a message on failure, and
    // only with showFailureMessage.
    static bool setWindowsAutoStartEnabled(bool enabled, bool showFailureMessage);
};
