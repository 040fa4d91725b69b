#pragma once

struct AVFrame;

// One picture in the video encoder's pixel format and size, ready to encode. It owns its frame
// and is moved, never copied; the encoder only takes references to the pixels, so one picture
// can be encoded again (a still screen's keep-alive).
class RecorderVideoPicture
{
public:
    RecorderVideoPicture() = default;
    explicit RecorderVideoPicture(AVFrame* frame);
    ~RecorderVideoPicture();
    RecorderVideoPicture(RecorderVideoPicture&& other) noexcept;
    RecorderVideoPicture& operator=(RecorderVideoPicture&& other) noexcept;
    RecorderVideoPicture(const RecorderVideoPicture&) = delete;
    RecorderVideoPicture& operator=(const RecorderVideoPicture&) = delete;

    bool isNull() const { return !m_frame; }
    AVFrame* frame() const { return m_frame; }

private:
    AVFrame* m_frame = nullptr;
};
