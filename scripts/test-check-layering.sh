#!/usr/bin/env bash
# Tests check-layering.sh on small planted trees: a clean tree passes; a wrong-way include, an OS
# header above the kit and a data file reaching the shell each fail; so do a kit room including a
# room above it and a folder that is no room of its layer.
set -u
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0

plant() {  # plant <file> <include line>
  mkdir -p "$(dirname "$tmp/src/$1")"
  printf '%s\n' "$2" >> "$tmp/src/$1"
}
expect() {  # expect <0|1> <what>
  bash "$here/check-layering.sh" "$tmp/src" >/dev/null 2>&1
  local got=$?
  if [ "$got" -ne "$1" ]; then echo "FAIL: $2 (exit $got, expected $1)"; fail=1; else echo "ok: $2"; fi
}

plant platform/kit.h '#include <SDL.h>'
plant core/globals.cpp '#include "platform/kit.h"'
plant text/codes.cpp '#include "core/globals.h"'
plant events/runner.cpp '#include "map/map.h"'
plant map/map.cpp '#include "events/runner.h"'
plant runtime/main_loop.cpp '#include "events/runner.h"'
plant main.cpp '#include "runtime/run_game.h"'
expect 0 "a tree that follows the order"

plant data/reader.cpp '#include "runtime/main_loop.h"'
expect 1 "data including the shell"
rm "$tmp/src/data/reader.cpp"

plant core/replay.cpp '#include "data/save_stream.h"'
expect 1 "core including data"
rm "$tmp/src/core/replay.cpp"

plant text/window.cpp '#  include "events/runner.h"'
expect 1 "text including events (spaced directive)"
rm "$tmp/src/text/window.cpp"

plant media/sound.cpp '#include <unistd.h>'
expect 1 "an OS header above the kit"
rm "$tmp/src/media/sound.cpp"

plant platform/text/kit_text_util.h '#include <string>'
plant platform/files/kit_file.cpp '#include "platform/text/kit_text_util.h"'
plant platform/graphics/kit_graphics.cpp '#include "platform/movie/kit_movie_internal.h"'
plant platform/movie/kit_movie.cpp '#include "platform/graphics/kit_graphics_internal.h"'
plant platform/system/kit_key_input.cpp '#include "platform/fonts/kit_font.h"'
plant events/commands/map_commands.cpp '#include "events/store/game_variables.h"'
plant events/store/game_variables.cpp '#include "events/commands/map_commands.h"'
plant media/sound/game_sound.cpp '#include "events/store/game_system.h"'
expect 0 "kit rooms in their order, rooms of one level and game-state rooms both ways"

plant platform/files/kit_os.cpp '#include "platform/system/kit_system.h"'
expect 1 "a kit room including a room above it"
rm "$tmp/src/platform/files/kit_os.cpp"

plant platform/graphics/gfx_draw.cpp '#  include "platform/fonts/font_text.h"'
expect 1 "graphics including fonts (spaced directive)"
rm "$tmp/src/platform/graphics/gfx_draw.cpp"

plant platform/sound/kit_midi.cpp '#include "platform/misc/helpers.h"'
expect 1 "an include of a folder that is no kit room"
rm "$tmp/src/platform/sound/kit_midi.cpp"

plant events/misc/helper.cpp '#include "events/store/game_variables.h"'
expect 1 "a folder inside a layer that is none of its rooms"
rm -r "$tmp/src/events/misc"

expect 0 "the tree is clean again"
exit $fail
