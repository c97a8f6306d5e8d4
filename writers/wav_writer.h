// Writes 16-bit stereo PCM WAV files: a header with placeholder sizes, frames appended, sizes patched on close
// (or, into a pipe, the sizes of a known length written up front).
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class WavWriter {
public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter();

    // Creates path and writes the header for rate frames per second; false (with error()) on failure.
    bool open(const std::string& path, int32_t rate);
    // Writes to an already open stream that cannot seek (a pipe): the header carries the sizes of
    // frame_count frames up front, and close() checks that exactly that many were written. The stream
    // stays the caller's; close() only flushes it.
    bool open_stream(FILE* stream, int32_t rate, uint32_t frame_count);
    // Appends frame_count interleaved left/right frames.
    bool write(const int16_t* frames, int32_t frame_count);
    // Patches the RIFF and data sizes and closes the file.
    bool close();

    uint32_t frames_written() const { return frames_; }
    const std::string& error() const { return error_; }

private:
    bool fail(const char* what);

    bool header(int32_t rate, uint32_t data_bytes);

    FILE* file_ = nullptr;
    bool stream_ = false;    // file_ belongs to the caller and cannot seek
    uint32_t declared_ = 0;  // frames the header of a stream announces
    uint32_t frames_ = 0;
    std::vector<uint8_t> bytes_;  // write()'s conversion buffer on big-endian hosts, reused by every call
    std::string error_;
};
