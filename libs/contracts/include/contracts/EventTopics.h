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
} // namespace RecorderProps

namespace ScreenDetectTopic {
inline constexpr char DetectionFinishedTopic[] = "screendetect/client/detectionFinished";
} // namespace ScreenDetectTopic

namespace ScreenDetectProps {
inline constexpr char Payload[] = "payload";
} // namespace ScreenDetectProps
