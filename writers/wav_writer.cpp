// 16-bit stereo PCM WAV output, little-endian whatever the host.
// SPDX-License-Identifier: Zlib
#include "writers/wav_writer.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Frames go straight to a stdio stream behind a 44-byte header, and the two ways of opening it
// differ in when the sizes are known. After open() the header holds zero sizes, write() counts
// frames, and close() seeks back to patch them in. After open_stream() the header already holds
// the final sizes, so close() only flushes and compares the count with the announced one. Failed
// I/O returns false and leaves a message in error_.
const uint32_t header_bytes = 44;
const uint32_t bytes_per_frame = 4;  // two 16-bit channels

void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

WavWriter::~WavWriter() {
    // A file never passed to close() is closed here with its sizes still zero; a caller's stream
    // is left open.
    if (file_ && !stream_) fclose(file_);
}

bool WavWriter::fail(const char* what) {
    // Reads errno, so call this before any other library call can change it.
    error_ = std::string(what) + ": " + strerror(errno);
    return false;
}

bool WavWriter::open(const std::string& path, int32_t rate) {
    file_ = fopen(path.c_str(), "wb");
    if (!file_) return fail("cannot create");
    return header(rate, 0);  // sizes patched by close()
}

bool WavWriter::open_stream(FILE* stream, int32_t rate, uint32_t frame_count) {
    file_ = stream;
    stream_ = true;
    declared_ = frame_count;
    // The RIFF size, 36 plus the data bytes, must fit in 32 bits, so the largest accepted count is
    // 1073741814 frames. The 64-bit product keeps the comparison itself from wrapping.
    if (static_cast<uint64_t>(frame_count) * bytes_per_frame > UINT32_MAX - (header_bytes - 8)) {
        // No library call has failed here, so errno is set by hand to give fail() its text.
        errno = EFBIG;
        return fail("cannot write");
    }
    return header(rate, frame_count * bytes_per_frame);
}

bool WavWriter::header(int32_t rate, uint32_t data_bytes) {
    uint8_t h[header_bytes];
    memcpy(h, "RIFF", 4);
    // Counts everything after this field: 44 header bytes less the first 8, plus the data.
    put32(h + 4, 36 + data_bytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);  // fmt chunk size
    put16(h + 20, 1);   // PCM
    put16(h + 22, 2);   // channels
    put32(h + 24, static_cast<uint32_t>(rate));
    put32(h + 28, static_cast<uint32_t>(rate) * bytes_per_frame);
    put16(h + 32, bytes_per_frame);
    put16(h + 34, 16);
    memcpy(h + 36, "data", 4);
    put32(h + 40, data_bytes);
    if (fwrite(h, 1, header_bytes, file_) != header_bytes) return fail("cannot write");
    return true;
}

bool WavWriter::write(const int16_t* frames, int32_t frame_count) {
    if (!file_ || frame_count <= 0) return file_ != nullptr;
    const size_t samples = static_cast<size_t>(frame_count) * 2;
    const size_t size = samples * sizeof(int16_t);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The host's 16-bit samples already are the file's little-endian bytes: written as they lie.
    const void* bytes = frames;
#else
    // Other hosts: all samples converted at once into the writer's one buffer, kept from call to call.
    if (bytes_.size() < size) bytes_.resize(size);
    for (size_t i = 0; i < samples; i++) put16(&bytes_[i * 2], static_cast<uint16_t>(frames[i]));
    const void* bytes = bytes_.data();
#endif
    if (fwrite(bytes, 1, size, file_) != size) return fail("cannot write");
    // Counted only after a complete write, because close() derives the sizes from this total.
    frames_ += static_cast<uint32_t>(frame_count);
    return true;
}

bool WavWriter::close() {
    if (!file_) return false;
    if (stream_) {
        bool ok = fflush(file_) == 0 || fail("cannot write");
        // Cleared even on failure, so a second close() returns false and the destructor has
        // nothing to do.
        file_ = nullptr;
        if (ok && frames_ != declared_) {
            error_ = "wrote " + std::to_string(frames_) + " frames after announcing " + std::to_string(declared_);
            ok = false;
        }
        return ok;
    }
    uint32_t data_bytes = frames_ * bytes_per_frame;
    uint8_t v[4];
    bool ok = true;
    put32(v, 36 + data_bytes);
    ok = ok && fseek(file_, 4, SEEK_SET) == 0 && fwrite(v, 1, 4, file_) == 4;
    put32(v, data_bytes);
    ok = ok && fseek(file_, 40, SEEK_SET) == 0 && fwrite(v, 1, 4, file_) == 4;
    if (!ok) fail("cannot write");
    // fclose runs whatever ok says, and can itself fail while flushing; an earlier error message
    // is kept.
    if (fclose(file_) != 0 && ok) ok = fail("cannot write");
    file_ = nullptr;
    return ok;
}
