// Writes 16-bit stereo PCM WAV files: a header with placeholder sizes, frames appended, sizes patched on close.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class WavWriter {
public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter();

    // Creates path and writes the header for rate frames per second; false (with error()) on failure.
    bool open(const std::string& path, int32_t rate);
    // Appends frame_count interleaved left/right frames.
    bool write(const int16_t* frames, int32_t frame_count);
    // Patches the RIFF and data sizes and closes the file.
    bool close();

    uint32_t frames_written() const { return frames_; }
    const std::string& error() const { return error_; }

private:
    bool fail(const char* what);

    FILE* file_ = nullptr;
    uint32_t frames_ = 0;
    std::string error_;
};
