// The voice mixer (placeholder).
#include "player/voice.h"

Voice voice_pool[VOICE_COUNT];
int32_t ramp_frames = 0;
float ramp_step = 0.0f;

void mix_voices(float*, int32_t) {}
