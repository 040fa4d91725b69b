#pragma once

#include <QString>

// Finishes recordings that were staged in the test modes: moves one to the default export path
// and removes staging files that are no longer wanted. Stateless; GUI thread.
class RecordingExportService
{
public:
    struct CiAutoSaveResult {
        bool handled = false;
        bool saved = false;
        QString savedPath;
    };

    CiAutoSaveResult performCiAutoSave(const QString& stagingPath, int captureMode, int videoFileFormat) const;
    bool moveRecordingToPath(const QString& from, const QString& to) const;
    // Only files directly in the staging folder are touched.
    void removeStagingFile(const QString& path) const;
};
