#!/usr/bin/env bash
# Fails when code above the kit layer includes a third-party or OS header directly: everything outside
# src/platform reaches SDL, pixman, FreeType, iconv, the codecs and the OS through src/platform.
set -u
src=${1:-src}
pattern='#[[:space:]]*include[[:space:]]*[<"](SDL|pixman|ft2build|freetype|fontconfig|iconv|png|jpeglib|tiff|zlib|minizip|unzip|vorbis|opus|sndfile|mpg123|speex|fluidsynth|theora|libav|curl|unistd|dirent|fcntl|sys/|pthread|dlfcn|windows)'
bad=$(grep -rnE "$pattern" "$src" --include='*.cpp' --include='*.h' | grep -v "^$src/platform/")
if [ -n "$bad" ]; then
  echo "These files above the kit layer include third-party or OS headers:"
  echo "$bad"
  exit 1
fi
echo "layering: ok"
