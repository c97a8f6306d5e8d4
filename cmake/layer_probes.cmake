# The include crossings the build must refuse, one probe each, with an include of the same target it must allow.
# scripts/check-layers.sh (the unit stage) builds them: every refused include must fail with "No such file",
# every allowed one must compile, so the check cannot pass because everything fails.
# SPDX-License-Identifier: Zlib
intro_layer_probe(scene_app              TARGET scene          REFUSE app/intro.h              ALLOW scene/scene.h)
intro_layer_probe(scene_player           TARGET scene          REFUSE player/player.h          ALLOW scene/scene.h)
intro_layer_probe(scene_platform         TARGET scene          REFUSE platform/display.h       ALLOW scene/scene.h)
intro_layer_probe(qxm_platform           TARGET qxm            REFUSE platform/waveout.h       ALLOW player/song.h)
intro_layer_probe(qxm_writers            TARGET qxm            REFUSE writers/wav_writer.h     ALLOW player/qxm.h)
intro_layer_probe(live_app               TARGET player         REFUSE app/intro.h              ALLOW platform/waveout.h)
intro_layer_probe(live_backend           TARGET player         REFUSE platform/sdl/sdl_video.h ALLOW player/output.h)
intro_layer_probe(platform_player        TARGET platform       REFUSE player/player.h          ALLOW platform/waveout.h)
intro_layer_probe(platform_app           TARGET platform       REFUSE app/intro.h              ALLOW platform/sdl/sdl_video.h)
intro_layer_probe(platform_other_backend TARGET platform       REFUSE platform/win32/window.h  ALLOW assets/assets.h)
intro_layer_probe(dummy_player           TARGET platform_dummy REFUSE player/player.h          ALLOW platform/dummy/dummy.h)
intro_layer_probe(app_backend            TARGET app            REFUSE platform/sdl/sdl_video.h ALLOW platform/display.h)
intro_layer_probe(app_player_internals   TARGET app            REFUSE player/song.h            ALLOW player/player.h)
intro_layer_probe(app_tools              TARGET app            REFUSE tools/logo/logo_art.h    ALLOW writers/png_writer.h)
intro_layer_probe(writers_player         TARGET writers        REFUSE player/player.h          ALLOW writers/xm_writer.h)
intro_layer_probe(assets_writers         TARGET assets         REFUSE writers/png_writer.h     ALLOW assets/assets.h)
intro_layer_probe(fixed_gl_scene         TARGET fixed_gl       REFUSE scene/scene.h            ALLOW fixed_gl/fixed_gl.h)
intro_layer_probe(tool_app               TARGET logo_gen       REFUSE app/intro.h              ALLOW tools/logo/logo_art.h)
intro_write_layer_probes()
