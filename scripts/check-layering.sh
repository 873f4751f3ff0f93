#!/usr/bin/env bash
# Checks the structure of src/ (not a test of behaviour):
#  1. Nothing above the kit layer includes a third-party or OS header directly: everything outside
#     src/platform reaches SDL, FreeType, iconv, the codecs and the OS through src/platform.
#  2. Project includes follow the layer order, bottom up:
#       platform < core, catalogue < text < data < events, map, media < runtime
#     A file may include its own layer or a lower one. core and catalogue share a level, and so do
#     events, map and media (the game state calls itself both ways). A lower layer reaches a higher
#     one only through a hook that the higher one installs.
# Usage: check-layering.sh [src-folder]
set -u
src=${1:-src}
status=0

pattern='#[[:space:]]*include[[:space:]]*[<"](SDL|pixman|ft2build|freetype|fontconfig|iconv|png|jpeglib|tiff|zlib|minizip|unzip|vorbis|opus|sndfile|mpg123|speex|fluidsynth|theora|libav|curl|unistd|dirent|fcntl|sys/|pthread|dlfcn|windows)'
bad=$(grep -rnE "$pattern" "$src" --include='*.cpp' --include='*.h' --include='*.inc' | grep -v "^$src/platform/")
if [ -n "$bad" ]; then
  echo "These files above the kit layer include third-party or OS headers:"
  echo "$bad"
  status=1
fi

level() {
  case "$1" in
    platform) echo 0 ;;
    core | catalogue) echo 1 ;;
    text) echo 2 ;;
    data) echo 3 ;;
    events | map | media) echo 4 ;;
    runtime) echo 5 ;;
    *) echo "" ;;
  esac
}

wrong=""
while IFS= read -r line; do
  file=${line%%:*}
  rest=${line#*:}
  rest=${rest#*:}
  from=${file#"$src"/}
  from=${from%%/*}
  target=$(printf '%s\n' "$rest" | sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/p')
  [ -n "$target" ] || continue
  lf=$(level "$from")
  lt=$(level "$target")
  # Files outside the layered folders (main.cpp) and includes of unknown folders are not judged.
  [ -n "$lf" ] && [ -n "$lt" ] || continue
  if [ "$lt" -gt "$lf" ]; then
    wrong+="$file: $from includes $target: ${rest}"$'\n'
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$src" --include='*.cpp' --include='*.h' --include='*.inc')

if [ -n "$wrong" ]; then
  echo "These includes run against the layer order (platform < core, catalogue < text < data < events, map, media < runtime):"
  printf '%s' "$wrong"
  status=1
fi

[ $status -eq 0 ] && echo "layering: ok"
exit $status
