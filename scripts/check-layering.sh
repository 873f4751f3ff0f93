#!/usr/bin/env bash
# Checks the structure of src/ (not a test of behaviour):
#  1. Nothing above the kit layer includes a third-party or OS header directly: everything outside
#     src/platform reaches SDL, FreeType, iconv, the codecs and the OS through src/platform.
#  2. Project includes follow the layer order, bottom up:
#       platform < core, catalogue < text < data < events, map, media < runtime
#     A file may include its own layer or a lower one. core and catalogue share a level, and so do
#     events, map and media (the game state calls itself both ways). A lower layer reaches a higher
#     one only through a hook that the higher one installs.
#  3. platform, events and media are divided into rooms (folders); every folder inside them is a
#     known room, and inside the kit a room includes only its own room or lower ones (room_level).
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

# The level of each layer, bottom up, as listed above.
declare -A layer_of=([platform]=0 [core]=1 [catalogue]=1 [text]=2 [data]=3 [events]=4 [map]=4 [media]=4 [runtime]=5)

# Rooms: the folders inside a layer, each of them part of its layer (its files are judged as the
# layer's). Every folder directly inside platform, events or media must be one of the rooms below.
# Inside the kit the rooms have an order of their own, bottom up:
#   base, text < files < net < graphics, sound, movie < fonts < system
# base holds the clock and the log line that every room uses. A kit room includes its own room or a
# lower one; files directly in src/platform belong to no room and are judged only as the layer's. graphics, sound and movie share a level: the image loader opens
# movies as images, movies draw into images and play through the mixer, and every kind of kit handle
# (sounds included) registers its deleter with the graphics kit's handle table. The rooms of events
# and media call each other both ways, as those layers do.
room_level() {  # room_level <layer> <room>: empty for a folder that is not a room of the layer
  case "$1/$2" in
    platform/base | platform/text) echo 0 ;;
    platform/files) echo 1 ;;
    platform/net) echo 2 ;;
    platform/graphics | platform/sound | platform/movie) echo 3 ;;
    platform/fonts) echo 4 ;;
    platform/system) echo 5 ;;
    events/store | events/interpreter | events/commands | events/saves) echo 0 ;;
    media/pictures | media/screen | media/sound | media/images) echo 0 ;;
    *) echo "" ;;
  esac
}

unknown=""
for layer in platform events media; do
  [ -d "$src/$layer" ] || continue
  for d in "$src/$layer"/*/; do
    [ -d "$d" ] || continue
    room=$(basename "$d")
    [ -n "$(room_level "$layer" "$room")" ] || unknown+="$src/$layer/$room"$'\n'
  done
done
if [ -n "$unknown" ]; then
  echo "These folders are not rooms of their layer (add them to room_level in $0):"
  printf '%s' "$unknown"
  status=1
fi

# The loop runs once per include line of the whole tree: it matches with bash's own regular
# expressions and case tables, never a command substitution, so that it spawns no process per line.
declare -A kit_room_of=()  # filled from room_level, once per room met
include_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)/([^"]*)"'
wrong=""
while IFS= read -r line; do
  file=${line%%:*}
  rest=${line#*:}
  rest=${rest#*:}
  from=${file#"$src"/}
  from=${from%%/*}
  [[ $rest =~ $include_re ]] || continue
  target=${BASH_REMATCH[1]}
  tpath=${BASH_REMATCH[2]}
  lf=${layer_of[$from]-}
  lt=${layer_of[$target]-}
  # Files outside the layered folders (main.cpp) and includes of unknown folders are not judged.
  [ -n "$lf" ] && [ -n "$lt" ] || continue
  if [ "$lt" -gt "$lf" ]; then
    wrong+="$file: $from includes $target: ${rest}"$'\n'
  fi
  # Inside the kit: a room includes its own room or a lower one.
  if [ "$from" = platform ] && [ "$target" = platform ]; then
    fromroom=${file#"$src"/platform/}
    case "$fromroom" in */*) fromroom=${fromroom%%/*} ;; *) fromroom="" ;; esac
    case "$tpath" in */*) troom=${tpath%%/*} ;; *) troom="" ;; esac
    if [ -n "$fromroom" ] && [ -n "$troom" ]; then
      [ -n "${kit_room_of[$fromroom]+x}" ] || kit_room_of[$fromroom]=$(room_level platform "$fromroom")
      [ -n "${kit_room_of[$troom]+x}" ] || kit_room_of[$troom]=$(room_level platform "$troom")
      rf=${kit_room_of[$fromroom]}
      rt=${kit_room_of[$troom]}
      if [ -z "$rt" ]; then
        wrong+="$file: includes the unknown kit room $troom: ${rest}"$'\n'
      elif [ -n "$rf" ] && [ "$rt" -gt "$rf" ]; then
        wrong+="$file: kit room $fromroom includes kit room $troom: ${rest}"$'\n'
      fi
    fi
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$src" --include='*.cpp' --include='*.h' --include='*.inc')

if [ -n "$wrong" ]; then
  echo "These includes run against the layer order (platform < core, catalogue < text < data < events, map, media < runtime) or the kit's room order (base, text < files < net < graphics, sound, movie < fonts < system):"
  printf '%s' "$wrong"
  status=1
fi

[ $status -eq 0 ] && echo "layering: ok"
exit $status
