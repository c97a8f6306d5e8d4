// The SDL key-state service: what queued events read as through the GetAsyncKeyState-style query.
// SPDX-License-Identifier: Zlib
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/keys.h"

namespace {

void push_key(SDL_Keycode key, SDL_Scancode code, bool repeat) {
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = code;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

class KeyStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no display";
        platform_async_key_state(KEY_ESCAPE);  // starts video and drains anything pending
    }
};

// Pushed events do not move SDL's keyboard state, so bit 15 stays clear here; the end-to-end tests
// hold the real key down.
TEST_F(KeyStateTest, APressIsReportedToExactlyOneQuery) {
    push_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, false);
    EXPECT_EQ(platform_async_key_state(KEY_ESCAPE), 0x0001);
    EXPECT_EQ(platform_async_key_state(KEY_ESCAPE), 0x0000);
}

void push_release(SDL_Keycode key, SDL_Scancode code) {
    SDL_Event event = {};
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = code;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// A tap that starts and ends between two queries (a slow frame) counts as down for the next query, so the
// Escape test (exactly 0x8001) sees it; a release alone is no press.
TEST_F(KeyStateTest, ATapBetweenQueriesReadsAsAFreshPress) {
    push_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, false);
    push_release(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(platform_async_key_state(KEY_ESCAPE), static_cast<int16_t>(0x8001));
    EXPECT_EQ(platform_async_key_state(KEY_ESCAPE), 0x0000);
    push_release(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(platform_async_key_state(KEY_ESCAPE), 0x0000);
}

// The Escape test the frame loop asks: a tap between two frames ends it once; a press still held when
// reported (pushed events leave bit 15 clear, so it reads 0x0001) does not.
TEST_F(KeyStateTest, EscapeTestSeesATapOnceAndNothingElse) {
    push_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, false);
    push_release(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(platform_escape_pressed());
    EXPECT_FALSE(platform_escape_pressed());
    push_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, false);
    EXPECT_FALSE(platform_escape_pressed());
    EXPECT_FALSE(platform_escape_pressed());
}

TEST_F(KeyStateTest, RepeatsAndOtherKeysAreNotPresses) {
    push_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, true);
    push_key(SDLK_a, SDL_SCANCODE_A, false);
    push_key(SDLK_RETURN, SDL_SCANCODE_RETURN, false);
    EXPECT_EQ(platform_async_key_state(KEY_ESCAPE), 0x0000);
}

TEST_F(KeyStateTest, SeveralPressesBetweenQueriesReadAsOne) {
    push_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, false);
    push_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, false);
    EXPECT_EQ(platform_async_key_state(KEY_ESCAPE), 0x0001);
    EXPECT_EQ(platform_async_key_state(KEY_ESCAPE), 0x0000);
}

TEST_F(KeyStateTest, KeysWithoutAMappingReadAsUp) {
    push_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, false);
    EXPECT_EQ(platform_async_key_state('A'), 0x0000);
    EXPECT_EQ(platform_async_key_state(KEY_ESCAPE), 0x0001) << "the Escape press is still unreported";
}

// Declared last, as gtest runs in order: a close request is remembered for the rest of the process.
TEST_F(KeyStateTest, WindowCloseReadsAsAFreshEscapePressFromThenOn) {
    SDL_Event event = {};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    EXPECT_EQ(platform_async_key_state(KEY_ESCAPE), static_cast<int16_t>(0x8001));
    EXPECT_EQ(platform_async_key_state(KEY_ESCAPE), static_cast<int16_t>(0x8001));
}

}  // namespace
