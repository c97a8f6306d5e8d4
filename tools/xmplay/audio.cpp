// SDL2 audio for live play, its functions looked up with dlsym so that rendering and --info never load it.
// SPDX-License-Identifier: Zlib
#include "tools/xmplay/audio.h"

#include <dlfcn.h>

#include <SDL.h>

#include <cstring>

#include "tools/xmplay/terminal.h"

namespace {

// SDL's shared library as the distribution installs it; the program does not link it.
const char* const sdl_library = "libSDL2-2.0.so.0";
// Frames per device buffer requested: about 21 ms at 48000 Hz, so a key is heard soon after it is pressed.
const int requested_buffer_frames = 1024;
const int bytes_per_frame = 4;  // 16-bit stereo

// The SDL calls live play needs, found in the library at run time.
struct SdlCalls {
    void* library = nullptr;
    decltype(&SDL_SetHint) set_hint = nullptr;
    decltype(&SDL_InitSubSystem) init_subsystem = nullptr;
    decltype(&SDL_QuitSubSystem) quit_subsystem = nullptr;
    decltype(&SDL_GetError) get_error = nullptr;
    decltype(&SDL_GetDefaultAudioInfo) default_audio_info = nullptr;  // SDL 2.24 and later; may stay null
    decltype(&SDL_OpenAudioDevice) open_device = nullptr;
    decltype(&SDL_PauseAudioDevice) pause_device = nullptr;
    decltype(&SDL_LockAudioDevice) lock_device = nullptr;
    decltype(&SDL_UnlockAudioDevice) unlock_device = nullptr;
    decltype(&SDL_CloseAudioDevice) close_device = nullptr;
};

// Loaded on the first live play and kept until the process ends. A global because SDL's library is one per
// process, however many players open it; main thread only.
SdlCalls sdl;

template <typename Function>
bool find(Function& function, const char* name) {
    function = reinterpret_cast<Function>(dlsym(sdl.library, name));
    return function != nullptr;
}

// Loads SDL2 once; false with reason when it is missing or lacks a call.
bool load_sdl(std::string& reason) {
    if (sdl.library != nullptr) return true;
    void* library = dlopen(sdl_library, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        reason = std::string("cannot load SDL2 (") + (why ? why : sdl_library) + ")";
        return false;
    }
    sdl.library = library;
    const bool all = find(sdl.set_hint, "SDL_SetHint") && find(sdl.init_subsystem, "SDL_InitSubSystem") &&
                     find(sdl.quit_subsystem, "SDL_QuitSubSystem") && find(sdl.get_error, "SDL_GetError") &&
                     find(sdl.open_device, "SDL_OpenAudioDevice") && find(sdl.pause_device, "SDL_PauseAudioDevice") &&
                     find(sdl.lock_device, "SDL_LockAudioDevice") && find(sdl.unlock_device, "SDL_UnlockAudioDevice") &&
                     find(sdl.close_device, "SDL_CloseAudioDevice");
    find(sdl.default_audio_info, "SDL_GetDefaultAudioInfo");
    if (!all) {
        reason = std::string(sdl_library) + " lacks the audio calls xmplay needs";
        dlclose(library);
        sdl = SdlCalls();
        return false;
    }
    return true;
}

}  // namespace

LiveAudio::~LiveAudio() { close(); }

void LiveAudio::callback(void* self, uint8_t* stream, int bytes) {
    LiveAudio* audio = static_cast<LiveAudio*>(self);
    audio->fill_(audio->user_, reinterpret_cast<int16_t*>(stream), bytes / bytes_per_frame);
}

bool LiveAudio::open(AudioFill fill, void* user, int32_t fallback_rate, int32_t min_rate, int32_t max_rate,
                     std::string& reason) {
    close();
    if (!load_sdl(reason)) return false;
    fill_ = fill;
    user_ = user;
    QuietStderr quiet;
    // The program handles its own stop signals; SDL is asked to leave them alone.
    sdl.set_hint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl.init_subsystem(SDL_INIT_AUDIO) != 0) {
        reason = sdl.get_error();
        return false;
    }
    SDL_AudioSpec own;
    std::memset(&own, 0, sizeof own);
    char* name = nullptr;
    int32_t rate = fallback_rate;
    if (sdl.default_audio_info != nullptr && sdl.default_audio_info(&name, &own, 0) == 0 && own.freq > 0)
        rate = own.freq;
    // SDL_GetDefaultAudioInfo's name is the caller's to free; SDL_free is SDL's own allocator's free.
    if (name != nullptr) {
        auto sdl_free = reinterpret_cast<void (*)(void*)>(dlsym(sdl.library, "SDL_free"));
        if (sdl_free != nullptr) sdl_free(name);
    }
    SDL_AudioSpec want;
    std::memset(&want, 0, sizeof want);
    want.freq = rate < min_rate ? min_rate : rate > max_rate ? max_rate : rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = requested_buffer_frames;
    want.callback = &LiveAudio::callback;
    want.userdata = this;
    SDL_AudioSpec got;
    std::memset(&got, 0, sizeof got);
    // The device may pick its own rate; format and channels stay as asked (SDL converts when needed).
    device_ =
        sdl.open_device(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device_ != 0 && (got.freq < min_rate || got.freq > max_rate)) {
        // A rate the player cannot render at: take the one asked for and let SDL convert.
        sdl.close_device(device_);
        device_ = sdl.open_device(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    }
    if (device_ == 0) {
        reason = sdl.get_error();
        sdl.quit_subsystem(SDL_INIT_AUDIO);
        return false;
    }
    rate_ = got.freq;
    buffer_frames_ = got.samples;
    sdl.pause_device(device_, 0);
    return true;
}

void LiveAudio::lock() {
    if (device_ != 0) sdl.lock_device(device_);
}

void LiveAudio::unlock() {
    if (device_ != 0) sdl.unlock_device(device_);
}

void LiveAudio::close() {
    if (device_ == 0) return;
    QuietStderr quiet;
    sdl.close_device(device_);
    sdl.quit_subsystem(SDL_INIT_AUDIO);
    device_ = 0;
}
