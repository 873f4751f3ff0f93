#!/usr/bin/env bash
# Tests check-layering.sh on small planted trees: a clean tree passes; a wrong-way include, an OS
# header above the kit and a data file reaching the shell each fail.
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

expect 0 "the tree is clean again"
exit $fail
