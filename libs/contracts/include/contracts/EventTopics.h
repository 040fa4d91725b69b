#pragma once

// The one place where bus topics and their property names are spelled.

namespace RecorderTopic {
inline constexpr char StartRequestTopic[] = "record/client/recorder/startRequest";
inline constexpr char StopRequestTopic[] = "record/client/recorder/stopRequest";
inline constexpr char StateChangedTopic[] = "record/client/recorder/stateChanged";
inline constexpr char ErrorTopic[] = "record/client/recorder/error";
inline constexpr char RecordingProcessingTopic[] = "record/client/recorder/recordingProcessing";
inline constexpr char RecordingReadyTopic[] = "record/client/recorder/recordingReady";
inline constexpr char AlreadyRunningTopic[] = "app/client/instance/alreadyRunning";
// A recording kept after a failed export: saved to OutputPath, or discarded (KeptPath names it).
inline constexpr char SaveKeptRecordingTopic[] = "record/client/recorder/saveKeptRecording";
inline constexpr char DiscardKeptRecordingTopic[] = "record/client/recorder/discardKeptRecording";
// A kept recording not found at this start is looked for again (KeptPath names it).
inline constexpr char LookAgainKeptRecordingTopic[] = "record/client/recorder/lookAgainKeptRecording";
} // namespace RecorderTopic

namespace RecorderProps {
inline constexpr char RegionX[] = "regionX";
inline constexpr char RegionY[] = "regionY";
inline constexpr char RegionW[] = "regionW";
inline constexpr char RegionH[] = "regionH";
inline constexpr char OutputPath[] = "outputPath";
inline constexpr char AutoStart[] = "autoStart";
inline constexpr char State[] = "state";
inline constexpr char Message[] = "message";
inline constexpr char PreviewPath[] = "previewPath";
inline constexpr char ProgressPercent[] = "progressPercent";
inline constexpr char KeptPath[] = "keptPath";   // error, processing: the recording waits under this path
inline constexpr char KeptSuffix[] = "keptSuffix"; // its file type, for the Save As dialog
inline constexpr char ErrorKind[] = "errorKind";   // error: what the card is about (RecorderErrorKind)
// error: no note of the kept recording could be written; it lasts only while the program runs.
inline constexpr char KeptForRunOnly[] = "keptForRunOnly";
} // namespace RecorderProps

namespace RecorderErrorKind {
inline constexpr char RecordingFailed[] = "recordingFailed"; // a recording could not be made (also when empty)
inline constexpr char SaveFailed[] = "saveFailed";           // a kept recording did not go where the user chose
inline constexpr char KeptOffered[] = "keptOffered";         // a kept recording offered again; nothing failed now
inline constexpr char KeptMissing[] = "keptMissing";         // a kept recording not found: look again, or forget it
} // namespace RecorderErrorKind

namespace ScreenDetectTopic {
inline constexpr char DetectionFinishedTopic[] = "screendetect/client/detectionFinished";
} // namespace ScreenDetectTopic

namespace ScreenDetectProps {
inline constexpr char Payload[] = "payload";
} // namespace ScreenDetectProps
