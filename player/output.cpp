// Audio output and the mixer thread (placeholder).
#include "player/output.h"
#include "player/voice.h"

int32_t mix_rate = 44100;
int32_t buffer_ms = 1000;
int32_t block_frames = 0;
int32_t ring_frames = 0;
float seconds_per_frame = 0.0f;
std::atomic<uint8_t> stop_request{0};
std::atomic<uint8_t> mixer_busy{0};
std::atomic<uint8_t> mixer_finished{1};
std::atomic<int32_t> play_block{0};
int32_t write_block = 0;
Song* playing_song = nullptr;

bool song_play(Song*) { return false; }
bool song_stop(Song* song) { return song != nullptr; }
bool song_render_begin(Song*) { return false; }
int32_t song_render(Song*, int16_t*, int32_t) { return 0; }
void song_render_end(Song*) {}
bool heard_position_record(PositionRecord*) { return false; }
void mix_block() {}
void clip_block(int16_t*, const float*, int32_t) {}
