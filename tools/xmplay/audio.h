// Live audio for xmplay: the default device through SDL2, loaded with dlopen only when something plays.
// SPDX-License-Identifier: Zlib
#pragma once

#include <cstdint>
#include <string>

// Called on the audio thread with the device locked: fill frame_count interleaved 16-bit stereo frames.
using AudioFill = void (*)(void* user, int16_t* frames, int32_t frame_count);

// One open device. The fill callback runs on SDL's audio thread; lock()/unlock() keep it out while the
// main thread touches what it reads (a held lock stalls the device, so hold it for a seek at most).
class LiveAudio {
public:
    LiveAudio() = default;
    ~LiveAudio();
    LiveAudio(const LiveAudio&) = delete;
    LiveAudio& operator=(const LiveAudio&) = delete;

    // Loads SDL2, opens the default device at its own rate (fallback_rate when the device does not say)
    // for 16-bit stereo and starts it. A rate outside min_rate .. max_rate is brought inside, and SDL
    // converts. False with reason when there is no SDL2 or no device; SDL's and the sound system's own
    // messages are kept off standard error meanwhile.
    bool open(AudioFill fill, void* user, int32_t fallback_rate, int32_t min_rate, int32_t max_rate,
              std::string& reason);
    // Frames per second the device was opened at.
    int32_t rate() const { return rate_; }
    // Frames of one device buffer: how far the audio handed out runs ahead of what is heard.
    int32_t buffer_frames() const { return buffer_frames_; }
    void lock();
    void unlock();
    // Stops the device and releases SDL's audio subsystem; nothing is called back after this returns.
    void close();

private:
    static void callback(void* self, uint8_t* stream, int bytes);

    uint32_t device_ = 0;  // SDL's device id, 0 when closed
    int32_t rate_ = 0;
    int32_t buffer_frames_ = 0;
    AudioFill fill_ = nullptr;
    void* user_ = nullptr;
};
