#include "platform/sound/kit_midi.h"

#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/base/kit_clock.h"
#include "platform/base/kit_numbers.h"
#include "platform/sound/kit_sound.h"
#include "platform/sound/sound_decode.h"

namespace {

const char* const kSoundFonts[] = {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2"};
constexpr int kMaxTracks = 1024;
constexpr int kSequencerTracks = 128;  // the most tracks a song plays with (see ReadEvents)
constexpr int kDrumChannel = 9;
constexpr int kDrumKey = 1 << 16;  // marks a preset the drum channel selects (see Song::programs)

// A text event the kit puts at the end of every song it plays: the sequencer meets it just after the
// last events of each pass, where the kit resets the synthesizer (see ResetSynth).
constexpr char kPassEnd[] = "pyrel: end of pass";
constexpr size_t kPassEndLength = sizeof(kPassEnd) - 1;

// ---- Standard MIDI File reading ----

struct TempoChange {
  int64_t tick = 0;
  int microsPerQuarter = 500000;
};

// One event of a song as the sequencer sends it to the synthesizer (see ReadEvents). Only what
// sounds or times the song is kept: channel messages, system exclusive messages, tempo changes, the
// end of a pass and the end of each track. Escapes (F7) are not: what they carry (a message's further
// packets, real-time or device bytes) means nothing to the synthesizer, so their bytes are skipped
// and only their time counts.
struct SongEvent {
  enum Kind : uint8_t { kChannel, kSysEx, kTempo, kPassEnd, kTrackEnd };
  uint32_t delta = 0;  // ticks after the track's event before (those of events not kept included)
  Kind kind = kChannel;
  uint8_t type = 0;     // a channel message's status without its channel (0x80..0xE0)
  uint8_t channel = 0;
  int param1 = 0;       // key, controller, program, pressure, the 14-bit bend; the tempo; a message's offset
  int param2 = 0;       // velocity, value; a system exclusive message's length
};

struct Song {
  // The song as the sequencer plays it: the events of every track in one list, track after track,
  // each track closed by its end (kTrackEnd); trackEnds[i] is the index past track i's end. Built once
  // when the song is added and never changed, so the render reads it without a lock and allocates
  // nothing for it.
  std::vector<SongEvent> events;
  std::vector<uint32_t> trackEnds;
  std::vector<uint8_t> sysEx;  // the system exclusive messages' bytes (after F0, without a closing F7)
  // False for a song that stops at its first step: one with more than 255 tracks (see ReadEvents).
  // Such songs never played here; they are accepted and stop as they always did, so that what a game
  // hears does not change.
  bool playable = true;
  int format = 0;
  int tracks = 0;
  int division = 480;  // ticks per quarter note
  int64_t totalTicks = 0;
  std::vector<TempoChange> tempos;  // sorted by tick, the first at tick 0
  // The presets the song can select, as kDrumKey | bank << 8 | program for the drum channel (bank 128)
  // and bank << 8 | program for the others: its program changes, and the preset a reset gives each
  // channel of `resetChannels`.
  std::vector<int> programs;
  // The channels that can sound a note with the preset a reset gives them (before any program change
  // of theirs): after a reset only these hold a preset.
  uint16_t resetChannels = 0;

  double TicksToMillis(int64_t tick) const {
    double ms = 0;
    for (size_t i = 0; i < tempos.size(); ++i) {
      int64_t from = tempos[i].tick;
      int64_t to = i + 1 < tempos.size() ? tempos[i + 1].tick : INT64_MAX;
      if (tick <= from) break;
      int64_t span = std::min(tick, to) - from;
      ms += static_cast<double>(span) * tempos[i].microsPerQuarter / 1000.0 / division;
    }
    return ms;
  }
  int64_t MillisToTicks(double ms) const {
    double at = 0;
    for (size_t i = 0; i < tempos.size(); ++i) {
      double perTick = tempos[i].microsPerQuarter / 1000.0 / division;
      int64_t to = i + 1 < tempos.size() ? tempos[i + 1].tick : INT64_MAX;
      double spanMs = to == INT64_MAX ? INFINITY : static_cast<double>(to - tempos[i].tick) * perTick;
      // A file's tempo of 0 makes a tick take no time: the quotient is then endless (or NaN at the
      // span's start), and it saturates (NaN counts as no tick) instead of being converted.
      if (ms <= at + spanMs) return tempos[i].tick + KitSaturateInt64(std::clamp((ms - at) / perTick, -4.0e18, 4.0e18));
      at += spanMs;
    }
    return 0;
  }
};

uint32_t Be32(const uint8_t* p) { return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]; }
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

bool ReadVarLen(const uint8_t* p, size_t end, size_t* pos, uint32_t* value) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    if (*pos >= end) return false;
    uint8_t b = p[(*pos)++];
    v = (v << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) {
      *value = v;
      return true;
    }
  }
  return false;
}

void PutVarLen(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t bytes[5];
  int n = 0;
  do {
    bytes[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v != 0);
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(bytes[i] | (i > 0 ? 0x80 : 0)));
}

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  out.insert(out.end(), {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                         static_cast<uint8_t>(v)});
}

// The length a meta event must have to be kept, -1 for any length. Songs have always played here
// without the ones of another length (once the only way to play such a song at all).
int MetaLength(uint8_t type) {
  switch (type) {
    case 0x2F: return 0;  // end of track
    case 0x51: return 3;  // tempo
    case 0x54: return 5;  // SMPTE offset
    case 0x58: return 4;  // time signature
    case 0x59: return 2;  // key signature
    default: return -1;
  }
}

// Reads the rewritten image of ParseSmf (well formed by construction: every event has its status,
// every track ends with an end of track) into the song's event list.
void ReadEvents(const std::vector<uint8_t>& image, Song* song) {
  const uint8_t* p = image.data();
  const size_t size = image.size();
  song->events.clear();
  song->trackEnds.clear();
  song->sysEx.clear();
  song->playable = true;
  // The track count has always been read from the header's two bytes as signed bytes, the high one
  // weighing 65,536: a song of 128 to 255 tracks plays as a song of none (silent; it stops two
  // seconds after it starts, see SequencerStep), a song of 256 or more never plays.
  const int counted = static_cast<int8_t>(p[10]) * 65536 + static_cast<int8_t>(p[11]);
  if (counted <= 0) return;
  song->playable = counted <= kSequencerTracks && counted <= song->tracks;
  size_t pos = 14;
  while (pos + 8 <= size && song->playable) {
    size_t end = pos + 8 + Be32(p + pos + 4);
    pos += 8;
    uint32_t delta = 0;  // carried over the events that are not kept
    while (pos < end) {
      uint32_t d = 0;
      ReadVarLen(p, end, &pos, &d);
      delta += d;
      uint8_t status = p[pos++];
      SongEvent e;
      e.delta = delta;
      if (status == 0xFF) {
        uint8_t type = p[pos++];
        uint32_t len = 0;
        ReadVarLen(p, end, &pos, &len);
        const uint8_t* data = p + pos;
        pos += len;
        if (type == 0x2F) {
          e.kind = SongEvent::kTrackEnd;
          pos = end;
        } else if (type == 0x51) {
          e.kind = SongEvent::kTempo;
          e.param1 = (data[0] << 16) | (data[1] << 8) | data[2];
        } else if (type == 0x01 && len == kPassEndLength && std::memcmp(data, kPassEnd, len) == 0) {
          e.kind = SongEvent::kPassEnd;
        } else {
          continue;  // names, texts, markers and the like do not sound
        }
      } else if (status == 0xF0) {
        uint32_t len = 0;
        ReadVarLen(p, end, &pos, &len);
        const uint8_t* data = p + pos;
        pos += len;
        if (len == 0) continue;  // an empty message is no message; its time is kept
        e.kind = SongEvent::kSysEx;
        e.param1 = static_cast<int>(song->sysEx.size());
        e.param2 = static_cast<int>(data[len - 1] == 0xF7 ? len - 1 : len);
        song->sysEx.insert(song->sysEx.end(), data, data + e.param2);
      } else if (status == 0xF7) {
        uint32_t len = 0;
        ReadVarLen(p, end, &pos, &len);
        pos += len;
        continue;  // an escape: skipped, its time kept (see SongEvent)
      } else {
        e.type = status & 0xF0;
        e.channel = status & 0x0F;
        e.param1 = p[pos++];
        if (e.type == 0xE0) {
          e.param1 |= p[pos++] << 7;  // the bend's 14 bits, low byte first
        } else if (e.type != 0xC0 && e.type != 0xD0) {
          e.param2 = p[pos++];
        }
      }
      song->events.push_back(e);
      delta = 0;
    }
    song->trackEnds.push_back(static_cast<uint32_t>(song->events.size()));
    pos = end;
  }
}

// Reads the header and walks every track; false for anything that is not a well-formed SMF or that
// the sequencer cannot play as a song. What is refused and what is repaired, decided once here:
// - refused: anything but an SMF with ticks per quarter note (SMPTE time is not counted by the
//   sequencer), a track cut short or ill formed, and a song of no length (no track reaches past tick
//   0: an empty track, an end of track first). A song of no length comes back to its start without
//   time passing, so looping it never ends.
// - repaired: a meta event of a length MetaLength does not accept (a tempo without its three bytes,
//   an end of track with data) and a tempo of 0 are skipped, their time kept; running status is
//   written out, data after the end of a track and chunks that are no tracks are dropped, a track
//   without an end gets one.
// The sequencer plays what ReadEvents reads from the rewritten image, so only what was checked here.
bool ParseSmf(const uint8_t* p, size_t size, Song* song) {
  if (p == nullptr || size < 14 || std::memcmp(p, "MThd", 4) != 0) return false;
  uint32_t headerLength = Be32(p + 4);
  if (headerLength < 6 || headerLength > size - 8) return false;
  song->format = Be16(p + 8);
  song->tracks = Be16(p + 10);
  uint16_t division = Be16(p + 12);
  if (song->format > 2 || song->tracks == 0 || song->tracks > kMaxTracks || division == 0) return false;
  if (division & 0x8000) return false;
  song->division = division;
  size_t pos = 8 + headerLength;
  int found = 0;
  song->tempos.clear();
  song->programs.clear();
  song->totalTicks = 0;
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, p[8], p[9], p[10], p[11], p[12], p[13]};
  std::vector<uint8_t> track;
  // What the song can select, gathered over all tracks. The sequencer plays the tracks of one step in
  // track order, so a note in an earlier track can sound before a program change of a later one at a
  // lower tick: a note is known to follow a program change of its channel only when that change comes
  // before it in its own track, or at a tick no later in an earlier track.
  std::bitset<128> banks[16];     // the banks a channel's bank select can give it (0 after a reset)
  std::bitset<128> programs[16];  // the programs a channel's program changes select
  for (auto& b : banks) b.set(0);
  int64_t firstProgramBefore[16];  // the first program change of the channel in the tracks before
  std::fill(std::begin(firstProgramBefore), std::end(firstProgramBefore), INT64_MAX);
  int64_t firstProgramHere[16];
  bool sysEx = false;
  song->resetChannels = 0;
  while (found < song->tracks) {
    if (pos + 8 > size) return false;
    uint32_t length = Be32(p + pos + 4);
    bool isTrack = std::memcmp(p + pos, "MTrk", 4) == 0;
    pos += 8;
    if (length > size - pos) return false;
    size_t end = pos + length;
    if (!isTrack) {
      pos = end;
      continue;
    }
    ++found;
    track.clear();
    std::fill(std::begin(firstProgramHere), std::end(firstProgramHere), INT64_MAX);
    int64_t tick = 0;
    uint32_t pending = 0;  // the time of skipped events, carried to the next written one
    uint8_t running = 0;
    bool ended = false;
    auto putEvent = [&](uint32_t delta, const uint8_t* bytes, size_t count, uint8_t status) {
      PutVarLen(track, static_cast<uint32_t>(std::min<uint64_t>(uint64_t{pending} + delta, 0x0FFFFFFF)));
      pending = 0;
      track.push_back(status);
      track.insert(track.end(), bytes, bytes + count);
    };
    while (pos < end && !ended) {
      uint32_t delta = 0;
      if (!ReadVarLen(p, end, &pos, &delta)) return false;
      tick += delta;
      if (pos >= end) return false;
      uint8_t status = p[pos];
      if (status & 0x80) {
        ++pos;
      } else {
        if (running == 0) return false;
        status = running;
      }
      if (status == 0xFF) {
        if (pos >= end) return false;
        uint8_t type = p[pos++];
        uint32_t len = 0;
        if (!ReadVarLen(p, end, &pos, &len) || len > end - pos) return false;
        int want = MetaLength(type);
        bool keep = want < 0 || static_cast<uint32_t>(want) == len;
        if (type == 0x51 && keep) {
          int micros = (p[pos] << 16) | (p[pos + 1] << 8) | p[pos + 2];
          if (micros > 0) {
            song->tempos.push_back({tick, micros});
          } else {
            keep = false;
          }
        }
        if (type == 0x01 && len == kPassEndLength && std::memcmp(p + pos, kPassEnd, len) == 0) keep = false;
        if (type == 0x2F) {
          pending += delta;
          ended = true;
        } else if (keep) {
          std::vector<uint8_t> body = {type};
          PutVarLen(body, len);
          body.insert(body.end(), p + pos, p + pos + len);
          putEvent(delta, body.data(), body.size(), 0xFF);
        } else {
          pending += delta;
        }
        pos += len;
        running = 0;
      } else if (status == 0xF0 || status == 0xF7) {
        size_t from = pos;
        uint32_t len = 0;
        if (!ReadVarLen(p, end, &pos, &len) || len > end - pos) return false;
        pos += len;
        putEvent(delta, p + from, pos - from, status);
        running = 0;
        if (status == 0xF0) sysEx = true;  // an escape is never sent (see SongEvent)
      } else if (status >= 0xF1) {
        return false;  // system common and real-time messages do not belong in a file
      } else {
        int dataBytes = ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) ? 1 : 2;
        if (pos + static_cast<size_t>(dataBytes) > end) return false;
        for (int i = 0; i < dataBytes; ++i) {
          if (p[pos + i] & 0x80) return false;
        }
        int channel = status & 0x0F;
        if ((status & 0xF0) == 0xB0 && p[pos] == 0) banks[channel].set(p[pos + 1]);
        if ((status & 0xF0) == 0xC0) {
          programs[channel].set(p[pos]);
          firstProgramHere[channel] = std::min(firstProgramHere[channel], tick);
        }
        if ((status & 0xF0) == 0x90 && p[pos + 1] != 0 && firstProgramHere[channel] == INT64_MAX &&
            firstProgramBefore[channel] > tick) {
          song->resetChannels |= static_cast<uint16_t>(1u << channel);
        }
        putEvent(delta, p + pos, static_cast<size_t>(dataBytes), status);
        pos += static_cast<size_t>(dataBytes);
        running = status;
      }
    }
    for (int c = 0; c < 16; ++c) firstProgramBefore[c] = std::min(firstProgramBefore[c], firstProgramHere[c]);
    song->totalTicks = std::max(song->totalTicks, tick);
    if (found == song->tracks) {
      // The last track carries the end of pass to the song's end, after every other event there.
      uint64_t gap = static_cast<uint64_t>(song->totalTicks - tick);
      for (; gap > 0x0FFFFFFF; gap -= 0x0FFFFFFF) {
        static const uint8_t kEmptyText[] = {0x01, 0x00};
        putEvent(0x0FFFFFFF, kEmptyText, 2, 0xFF);
      }
      std::vector<uint8_t> body = {0x01};
      PutVarLen(body, kPassEndLength);
      body.insert(body.end(), kPassEnd, kPassEnd + kPassEndLength);
      putEvent(static_cast<uint32_t>(gap), body.data(), body.size(), 0xFF);
    }
    // The end of the track stands where the file put it (or after its last event).
    static const uint8_t kEnd[] = {0x2F, 0x00};
    putEvent(0, kEnd, 2, 0xFF);
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    PutBe32(out, static_cast<uint32_t>(track.size()));
    out.insert(out.end(), track.begin(), track.end());
    pos = end;
  }
  if (song->totalTicks <= 0) return false;
  // A system exclusive message can reset the synthesizer or change which channels play drums: a song
  // with one keeps every channel's reset preset and may select any of its programs as a drum kit or
  // as a melodic preset.
  if (sysEx) song->resetChannels = 0xFFFF;
  // Each preset once, in the order first asked for: up to 16 channels x 128 programs x 128 banks ask.
  std::vector<bool> used(2 * kDrumKey, false);
  auto use = [&](int key) {
    if (used[static_cast<size_t>(key)]) return;
    used[static_cast<size_t>(key)] = true;
    song->programs.push_back(key);
  };
  for (int c = 0; c < 16; ++c) {
    if (song->resetChannels & (1u << c)) use(c == kDrumChannel ? kDrumKey | 128 << 8 : 0);
    for (int program = 0; program < 128; ++program) {
      if (!programs[c].test(static_cast<size_t>(program))) continue;
      if (c == kDrumChannel || sysEx) use(kDrumKey | 128 << 8 | program);
      if (c == kDrumChannel && !sysEx) continue;
      for (int b = 0; b < 128; ++b) {
        if (banks[c].test(static_cast<size_t>(b))) use(b << 8 | program);
      }
    }
  }
  std::stable_sort(song->tempos.begin(), song->tempos.end(),
                   [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
  if (song->tempos.empty() || song->tempos.front().tick != 0) song->tempos.insert(song->tempos.begin(), TempoChange{});
  ReadEvents(out, song);
  return true;
}

// ---- The synthesizer's log ----

// The synthesizer writes a message each time a fault recurs, which can be thousands a second. Each
// message is written the first time and then only with its count at 10, 100, 1000... repeats; past
// kLogLines lines in all, new messages are only counted.
constexpr int kLogSlots = 32;
constexpr int kLogLines = 200;
constexpr size_t kLogText = 200;

struct RepeatLog {
  std::mutex lock;
  struct Slot {
    char text[kLogText] = {};
    int level = 0;
    uint64_t count = 0;
  } slots[kLogSlots];
  int next = 0;
  int lines = 0;
  bool silenced = false;
};

RepeatLog& Log() {
  static RepeatLog* log = new RepeatLog();  // the audio thread may log during static destruction
  return *log;
}

const char* LevelName(int level) {
  switch (level) {
    case FLUID_PANIC: return "panic";
    case FLUID_ERR: return "error";
    case FLUID_WARN: return "warning";
    default: return "info";
  }
}

// A line of the log, made while the log's lock is held (the slot's text may be reused after it).
using LogLine = char[kLogText + 64];

void FormatLogLine(LogLine& line, int level, const char* text, uint64_t count) {
  if (count <= 1) {
    std::snprintf(line, sizeof(line), "fluidsynth: %s: %s", LevelName(level), text);
  } else {
    std::snprintf(line, sizeof(line), "fluidsynth: %s: %s (%llu times)", LevelName(level), text,
                  static_cast<unsigned long long>(count));
  }
}

void SynthLog(int level, const char* message, void*) { KitMidiLogMessage(level, message); }

// ---- The synthesizer ----

// Commands of the main thread to the song on the synthesizer, carried out by the next render.
struct Command {
  enum Kind { kPlay, kStop, kPause, kRestart } kind = kStop;
  std::shared_ptr<const Song> song;
  int startMillis = 0;
  int keyShift = 0;
  uint64_t seq = 0;  // commands are numbered in the order they are posted
};

// The song's sequencer: once for each block the synthesizer renders (from inside the render, before
// the block, see StartClock), it sends the events that have come due; they sound from the next block
// on. Its state lives in Midi and is only touched by the render; it never allocates. The timing is kept exactly as songs have always sounded here, so that
// every sample stays the same:
// - The time is whole milliseconds since the steps (re)started: (long)(1000.0 * frames / rate).
// - The current tick is startTicks + (int)((ms - startMs) / msPerTick + 0.5), where msPerTick is
//   computed in single precision: tempo / division / 1000 / tempo factor. A tempo change (or a new
//   tempo factor) anchors startMs and startTicks at the last step's time and tick.
// - Events are sent track by track: every due event of track 0, then of track 1..., so an event of
//   a later track at an earlier tick comes after. A track ends with its end event, whose time counts.
// - When every track has ended, the next pass starts in the same step, and its first events go out
//   then. The loop count allows one new pass per step (RenderSteps sets it before each step); a song
//   that would start over twice in one step runs out, and the render stops it.
// - A seek takes effect at the next step: every channel that has sounded a note in the pass gets all
//   sound off, and the events up to the target tick are sent again but for notes before it. A pause
//   is a stop that seeks to the current tick; play goes on from there at the next step.
struct Sequencer {
  enum Status { kReady, kPlaying, kDone };
  // The song bound (null: none). Held, not borrowed: the list and the main thread may let go of a song
  // while it plays. Only Midi::playing is ever bound, so the sequencer never holds a song's last
  // reference (see Midi::retired).
  std::shared_ptr<const Song> song;
  int status = kReady;
  bool stopping = false;       // a stop whose sounding channels the next step silences
  int loop = 1;                // passes that may still start (-1: any number)
  bool inPass = false;         // a pass of the song is under way
  bool stepping = false;       // steps run (the song has not run out)
  uint32_t stepsFrom = 0;      // the synthesizer's frame count when the steps (re)started
  int division = 0;
  int midiTempo = 500000;      // microseconds per quarter note
  float tempoFactor = 1.0f;
  float msPerTick = 4.0f;
  int curMs = 0;
  int startMs = 0;
  int startTicks = 0;
  int curTicks = 0;
  int seekTicks = -1;
  int endMs = -1;              // the wait at the song's very end (see SequencerStep)
  bool endPedalsReleased = false;
  bool sounded[16] = {};       // channels that have sounded a note in this pass
  struct Track {
    uint32_t ticks = 0;        // the time of the last event sent
    uint32_t next = 0;         // index of the next event in Song::events
  } tracks[kSequencerTracks];
  int trackCount = 0;          // tracks of the pass under way (0 before the first)
};

// The soundfont costs memory only for the presets a song uses, and nothing before a song plays: the
// synthesizer loads it with dynamic sample loading (preset headers only) at the first play, and before
// each song starts, the loader thread pins the presets the song selects (its program and bank
// changes, and the reset's preset of each channel that plays a note with it), which reads their
// samples. The resets at the start and between passes give no other channel a preset (ResetSynth). So
// the audio thread never reads the soundfont file. The presets of the song before are unpinned once
// the new song has started, and are freed then.
struct Midi {
  std::atomic<int> load{0};  // 0 not asked, 1 loading, 2 ready, 3 failed, 4 found, not loaded yet
  bool dynamicLoading = true;
  std::string path;

  // The loader thread's jobs: the soundfont's load, then the presets of each song to play.
  std::mutex jobLock;
  std::condition_variable jobWake;
  bool loaderRunning = false;
  bool loadAsked = false;
  bool pinsHeld = false;  // KitMidiHoldPresetLoads
  std::vector<std::pair<uint64_t, std::shared_ptr<const Song>>> pinJobs;
  std::atomic<uint64_t> pinned{0};   // the number of the last play whose presets are pinned
  std::atomic<uint64_t> started{0};  // the number of the last play the render has started
  std::condition_variable pinnedWake;
  std::vector<int> pinnedShown;  // the presets pinned for the last play, as KitMidiPinnedPresets tells

  // The main thread's side: the song list and what it asked for last. It never waits on a render:
  // commands are handed over under `queueLock`, which a render holds only to take them.
  std::map<int, std::shared_ptr<const Song>> list;
  std::shared_ptr<const Song> current;
  int currentId = 0;
  int state = 0;  // 0 stopped, 1 playing, 2 paused
  int startMillis = 0;
  int keyShift = 0;
  uint64_t posted = 0;      // the number of the last command posted
  uint64_t generation = 0;  // the number of the last play posted
  // Songs the render may still hold, each with the command after which it no longer does; freed here
  // then, so that no song is freed on the audio thread. The render holds a song (Midi::playing and the
  // sequencer's binding) from the play that hands it over until it takes the next play or stop, which
  // lets go of both at once; the main thread retires its own copy with the number of that command.
  std::vector<std::pair<uint64_t, std::shared_ptr<const Song>>> retired;
  std::mutex queueLock;
  std::vector<Command> queue;
  std::atomic<double> tempo{1.0};
  std::atomic<double> gain{1.0};
  // Published by the render for the main thread.
  std::atomic<uint64_t> applied{0};      // number of the last command the render has taken
  std::atomic<uint64_t> stoppedSelf{0};  // number of the play whose song the render stopped (below)
  std::atomic<int64_t> tick{0};

  // The synthesizer is used without its own locking (synth.threadsafe-api off); `synthLock` guards
  // every call on it once it is published (`load` 2, before which only the loader that creates it
  // touches it): the render holds it while it renders (the device's render only tries it, see
  // MidiMixInto), the loader while it pins or unpins a preset, the main thread while it reads a
  // channel's preset (KitMidiChannelPreset). It is never taken while jobLock is held, nor jobLock
  // while it is held.
  std::mutex synthLock;

  // The render's side, under `renderLock` (the audio thread or an offline render). The loader sets
  // the synthesizer's fields before it publishes `load` 2, and never takes this lock.
  std::mutex renderLock;
  std::vector<Command> taken;
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  int soundFont = -1;
  fluid_midi_event_t* event = nullptr;  // the one event the render fills and sends
  Sequencer seq;                        // seq.song is `playing` once it has started, or null
  fluid_player_t* clock = nullptr;      // steps the sequencer inside each block's render (StartClock)
  int64_t blockFrame = -1;              // the first frame of the block a write renders, or -1
  std::shared_ptr<const Song> playing;
  uint64_t playingGeneration = 0;
  int playState = 0;
  bool startPending = false;
  int playStart = 0;
  int playKeyShift = 0;
  double seqTempo = 1.0;
  int seekTicks = -1;     // a start position, taken once the sequencer has started its first pass
  int64_t rendered = 0;   // frames the synthesizer has rendered: its steps fall on multiples of 64
  std::vector<float> buffer;
};

Midi& M() {
  static Midi* midi = new Midi();  // lives past static destruction: the audio thread may still run
  return *midi;
}

// The synthesizer renders in blocks of this many frames; the sequencer steps once per block.
constexpr int kSynthBlock = 64;

// A bank offset that hides every preset of the soundfont from a lookup by bank and program.
constexpr int kHideBanks = 1 << 20;

// Resets the synthesizer as the start of each pass of a song needs it (every controller, the effects
// and each channel's preset), but gives the reset's preset (the first melodic preset, the standard
// drum kit) only to the channels of the song's `resetChannels`: the others hold none until the song
// selects one. So a reset on the render selects nothing the loader has not pinned for the song, and a
// song that selects its own instruments does not keep the piano and the drum kit in memory.
// Expects the render lock.
void ResetSynth(Midi& m) {
  fluid_synth_set_bank_offset(m.synth, m.soundFont, kHideBanks);
  fluid_synth_system_reset(m.synth);
  fluid_synth_set_bank_offset(m.synth, m.soundFont, 0);
  uint16_t channels = m.playing ? m.playing->resetChannels : 0;
  for (int c = 0; c < 16; ++c) {
    if (channels & (1u << c)) fluid_synth_program_change(m.synth, c, 0);
  }
}

// Sends one event of the playing song to the synthesizer, with the song's key shift.
void Send(Midi& m, const SongEvent& e) {
  fluid_midi_event_t* ev = m.event;
  switch (e.kind) {
    case SongEvent::kPassEnd:
      // The end of a pass resets the synthesizer (see ResetSynth).
      ResetSynth(m);
      return;
    case SongEvent::kSysEx:
      fluid_midi_event_set_sysex(ev, const_cast<uint8_t*>(m.seq.song->sysEx.data() + e.param1), e.param2, 0);
      break;
    case SongEvent::kChannel: {
      int key = e.param1;
      if (m.playKeyShift != 0 && (e.type == 0x80 || e.type == 0x90 || e.type == 0xA0) && e.channel != kDrumChannel) {
        key += m.playKeyShift;
        if (key < 0 || key > 127) return;  // shifted out of the keyboard: not played
      }
      fluid_midi_event_set_type(ev, e.type);
      fluid_midi_event_set_channel(ev, e.channel);
      fluid_midi_event_set_key(ev, key);  // the first data byte: key, controller, program, bend...
      fluid_midi_event_set_velocity(ev, e.param2);
      break;
    }
    default:
      return;
  }
  fluid_synth_handle_midi_event(m.synth, ev);
}

// All sound off for the channels that have sounded a note in this pass (a seek, a stop).
void SilenceSounded(Midi& m) {
  Sequencer& s = m.seq;
  const int channels = std::min(16, fluid_synth_count_midi_channels(m.synth));
  for (int c = 0; c < channels; ++c) {
    if (!s.sounded[c]) continue;
    SongEvent off;
    off.type = 0xB0;
    off.channel = static_cast<uint8_t>(c);
    off.param1 = 120;
    off.param2 = 1;
    Send(m, off);
    s.sounded[c] = false;
  }
}

void SequencerTempo(Sequencer& s) {
  s.msPerTick = static_cast<float>(s.midiTempo) / static_cast<float>(s.division) / 1000.0f / s.tempoFactor;
  s.startMs = s.curMs;
  s.startTicks = s.curTicks;
}

// The longest track of the pass under way, in ticks.
int SequencerTotalTicks(const Sequencer& s) {
  return s.trackCount > 0 ? static_cast<int>(static_cast<uint32_t>(s.song->totalTicks)) : 0;
}

void SequencerBind(Sequencer& s, std::shared_ptr<const Song> song) {
  s = Sequencer{};
  s.song = std::move(song);
}

// The tempo factor (GGS4SetMasterTempo keeps it in 0.01..100).
void SequencerSetTempo(Sequencer& s, double factor) {
  s.tempoFactor = static_cast<float>(factor);
  if (s.division != 0) SequencerTempo(s);
}

bool SequencerSeek(Sequencer& s, int ticks) {
  if (ticks < 0 || (s.status != Sequencer::kReady && SequencerTotalTicks(s) < ticks)) return false;
  if (s.status == Sequencer::kPlaying && s.seekTicks != -1) return false;  // one seek at a time
  s.seekTicks = ticks;
  return true;
}

void SequencerPlay(Sequencer& s, uint32_t frame) {
  if (s.status == Sequencer::kPlaying) return;
  s.stepping = true;
  s.stepsFrom = frame;
  if (!s.inPass && s.loop == 0) s.loop = 1;
  s.endMs = -1;
  s.endPedalsReleased = false;
  s.status = Sequencer::kPlaying;
}

void SequencerStop(Sequencer& s) {
  s.status = Sequencer::kDone;
  s.stopping = true;
  SequencerSeek(s, s.curTicks);
}

// A track at the start of its song: no time passed, its first event next.
Sequencer::Track TrackStart(const Song& song, int t) { return {0, t == 0 ? 0 : song.trackEnds[t - 1]}; }

// Starts the next pass of the song, or ends the song when no pass may start (false).
bool SequencerNextPass(Sequencer& s, int ms) {
  s.inPass = false;
  if (s.loop == 0 || !s.song->playable) {
    s.status = Sequencer::kDone;
    return false;
  }
  if (s.loop > 0) --s.loop;
  s.inPass = true;
  s.division = s.song->division;
  s.midiTempo = 500000;
  std::fill(std::begin(s.sounded), std::end(s.sounded), false);
  SequencerTempo(s);
  s.trackCount = static_cast<int>(s.song->trackEnds.size());
  s.startMs = ms;
  s.startTicks = 0;
  s.curTicks = 0;
  for (int t = 0; t < s.trackCount; ++t) s.tracks[t] = TrackStart(*s.song, t);
  return true;
}

// One step of the sequencer at `ms` milliseconds since the steps started; false when the song has
// run out (no step runs until it plays again).
bool SequencerStep(Midi& m, int ms) {
  Sequencer& s = m.seq;
  if (s.status != Sequencer::kPlaying) {
    if (s.stopping) {
      SilenceSounded(m);
      s.stopping = false;
    }
    return true;
  }
  if (!s.inPass && !SequencerNextPass(s, ms)) return false;
  const std::vector<SongEvent>& events = s.song->events;
  for (;;) {
    s.curMs = ms;
    // A file's tempo of 0 (or a tiny one) gives ticks past the int range, or NaN: the tick saturates,
    // NaN as no tick passed.
    const double passed = static_cast<double>(s.curMs - s.startMs) / s.msPerTick + 0.5;
    s.curTicks = KitSaturateInt(s.startTicks + (std::isnan(passed) ? 0.0 : std::trunc(passed)));
    const int seek = s.seekTicks;
    if (seek >= 0) SilenceSounded(m);
    bool ended = true;
    for (int t = 0; t < s.trackCount; ++t) {
      Sequencer::Track& track = s.tracks[t];
      const uint32_t target = static_cast<uint32_t>(seek >= 0 ? seek : s.curTicks);
      if (seek >= 0 && target < track.ticks) track = TrackStart(*s.song, t);
      const uint32_t end = s.song->trackEnds[t];
      for (; track.next < end; ++track.next) {
        const SongEvent& e = events[track.next];
        const uint32_t at = track.ticks + e.delta;
        if (target < at) break;
        track.ticks = at;
        if (e.kind == SongEvent::kTrackEnd) continue;
        // A seek replays what a channel holds (programs, controllers...) but no note before its target.
        if (seek >= 0 && at != target && e.kind == SongEvent::kChannel && (e.type == 0x80 || e.type == 0x90)) continue;
        Send(m, e);
        if (e.kind == SongEvent::kChannel && e.type == 0x90 && e.param2 != 0) s.sounded[e.channel] = true;
        if (e.kind == SongEvent::kTempo) {
          s.midiTempo = e.param1;
          SequencerTempo(s);
        }
      }
      if (track.next < end) ended = false;
    }
    if (seek >= 0) {
      s.startTicks = s.curTicks = seek;
      s.startMs = ms;
      s.seekTicks = -1;
    }
    if (!ended) return true;
    if (s.loop == 0) {
      // The song's last pass has ended: it runs out once its voices have ended, the pedals released,
      // and two seconds more have passed. (A loop count of one per step makes this a song that
      // would start over twice in one step.)
      if (fluid_synth_get_active_voice_count(m.synth) > 0) {
        if (!s.endPedalsReleased) {
          const int channels = fluid_synth_count_midi_channels(m.synth);
          for (int c = 0; c < channels; ++c) {
            fluid_synth_cc(m.synth, c, 64, 0);
            fluid_synth_cc(m.synth, c, 66, 0);
          }
          s.endPedalsReleased = true;
        }
        return true;
      }
      if (s.endMs < 0) s.endMs = ms + 2000;
      if (static_cast<uint32_t>(ms) < static_cast<uint32_t>(s.endMs)) return true;
    }
    if (!SequencerNextPass(s, ms)) return false;
  }
}

// The frames the synthesizer has rendered: it renders whole blocks, ahead of the frames written.
uint32_t SynthFrames(const Midi& m) {
  return static_cast<uint32_t>((m.rendered + kSynthBlock - 1) / kSynthBlock * kSynthBlock);
}

// The clock's tick: called by the synthesizer inside fluid_synth_write_float, once for each block it
// renders, before the block renders (see StartClock). Steps the sequencer at the block's time.
int ClockTick(void* data, int) {
  Midi& m = *static_cast<Midi*>(data);
  Sequencer& s = m.seq;
  if (m.blockFrame < 0 || s.song == nullptr || !s.stepping) return FLUID_OK;
  // The time in whole milliseconds, as the steps have always counted it.
  const uint32_t since = static_cast<uint32_t>(m.blockFrame) - s.stepsFrom;
  const long ms = static_cast<long>(1000.0 * static_cast<double>(since) / kSoundMixRate);
  s.stepping = SequencerStep(m, static_cast<int>(static_cast<unsigned>(ms)));
  return FLUID_OK;
}

// The clock: the synthesizer runs user code inside its render only for a MIDI file player's tick
// callback, so an empty song plays on a player of its own for as long as the synthesizer lives, and
// its tick callback steps the sequencer. What the sequencer sends from there is taken in from the
// next block on, and it sees the voices as they were before the block rendered; a call between two
// writes would differ in both, and songs would not sound as they always have. The empty song is
// 1,000 ticks a second at its default tempo, so its tick changes in every block (a block is 1.33 ms)
// and the callback comes in every one; it lasts 24 days before it starts over. It is read at the
// first block the synthesizer renders (a few small allocations, once).
bool StartClock(Midi& m) {
  static const uint8_t kEmptySong[] = {
      'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xF4,  // 500 ticks a quarter: 1 ms a tick
      'M', 'T', 'r', 'k', 0, 0, 0, 56,
      // seven markers and the end, each 0x0FFFFFFF ticks after the one before: 2^31 - 8 ticks
      0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x06, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x06, 0x00,
      0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x06, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x06, 0x00,
      0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x06, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x06, 0x00,
      0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x06, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x2F, 0x00};
  static_assert(sizeof(kEmptySong) == 22 + 56);
  m.clock = new_fluid_player(m.synth);
  if (m.clock == nullptr) return false;
  fluid_player_set_playback_callback(m.clock, [](void*, fluid_midi_event_t*) { return FLUID_OK; }, nullptr);
  fluid_player_set_tick_callback(m.clock, ClockTick, &m);
  fluid_player_add_mem(m.clock, kEmptySong, sizeof(kEmptySong));
  fluid_player_set_loop(m.clock, -1);
  return fluid_player_play(m.clock) == FLUID_OK;
}

void DropPlayer(Midi& m) {
  if (m.seq.song != nullptr) SequencerBind(m.seq, nullptr);
  m.seekTicks = -1;
  // A stop is silent at once: the sound manager fades a song out before it stops it.
  if (m.load.load() == 2) fluid_synth_all_sounds_off(m.synth, -1);
}

// Renders into nothing what the synthesizer still holds of the song before, so that a song starts
// from a silent synthesizer (its reset follows); expects the render lock. A play or stop is silent at
// once and the device renders no MIDI between a stop and the next play, so all of this is sound from
// before the old song ended:
// - the rest of the block the synthesizer rendered last (RenderSteps writes blocks in parts);
// - the voices DropPlayer's sound off has ended, which fade out over the next block. The sound off
//   must render before any reset: a reset only releases the voices that sound, and taken first it
//   brings the ended ones back, into their release, which lasts seconds for a pad;
// - the effects' tails. A reset clears most of them, but what it leaves (some 50 dB down) sounds on
//   for a few blocks and reaches the reverb's lines again, to be heard as an echo 50 ms later: so a
//   reset, those blocks, and the start's own reset after them.
// Writing whole blocks keeps the place in a block where the next write of RenderSteps starts.
void DiscardOldSound(Midi& m) {
  constexpr int kTailBlocks = 8;
  float nothing[2 * kSynthBlock];
  auto renderBlock = [&] {  // no step: blockFrame is -1 outside RenderSteps
    fluid_synth_write_float(m.synth, kSynthBlock, nothing, 0, 2, nothing, 1, 2);
    m.rendered += kSynthBlock;
  };
  renderBlock();  // the rest of the last block, then the block in which the ended voices fade out
  ResetSynth(m);
  for (int i = 0; i < kTailBlocks; ++i) renderBlock();
}

// Starts the song to play on the synthesizer; expects the render lock and a ready synthesizer.
void StartPlayer(Midi& m) {
  DropPlayer(m);
  m.startPending = false;
  if (!m.playing) return;
  DiscardOldSound(m);
  ResetSynth(m);
  SequencerBind(m.seq, m.playing);
  m.seq.loop = -1;
  m.started = m.playingGeneration;
  m.seqTempo = m.tempo.load();
  SequencerSetTempo(m.seq, m.seqTempo);
  if (m.playStart > 0) {
    int64_t ticks = m.playing->MillisToTicks(m.playStart);
    if (m.playing->totalTicks > 0) ticks %= m.playing->totalTicks;
    m.seekTicks = static_cast<int>(std::min<int64_t>(ticks, INT32_MAX));
  }
  if (m.playState == 2) {
    // Paused before it started (as a BGM that starts at level 0 is): it stands at its start position
    // without a step, and the restart starts it there as a play taken then would (MidiMixInto seeks
    // only a playing sequencer).
    m.seq.curTicks = std::max(0, m.seekTicks);
    m.tick = m.seq.curTicks;
    return;
  }
  SequencerPlay(m.seq, SynthFrames(m));
}

// Carries out the main thread's commands; expects the render lock.
void TakeCommands(Midi& m) {
  {
    std::lock_guard<std::mutex> guard(m.queueLock);
    m.taken.swap(m.queue);
  }
  for (Command& c : m.taken) {
    switch (c.kind) {
      case Command::kPlay:
        // The song playing stops at once (the new one may have to wait for its presets), and the
        // render lets go of it here, with the main thread still holding it (see Midi::retired).
        DropPlayer(m);
        m.playing = std::move(c.song);
        m.playingGeneration = c.seq;
        m.playStart = c.startMillis;
        m.playKeyShift = c.keyShift;
        m.playState = 1;
        m.startPending = true;
        break;
      case Command::kStop:
        DropPlayer(m);
        m.playing.reset();
        m.playState = 0;
        m.startPending = false;
        break;
      case Command::kPause:
        if (m.playState != 1) break;
        m.playState = 2;
        if (m.seq.song != nullptr) {
          SequencerStop(m.seq);
          fluid_synth_all_notes_off(m.synth, -1);
        }
        break;
      case Command::kRestart:
        if (m.playState != 2) break;
        m.playState = 1;
        if (m.seq.song != nullptr) SequencerPlay(m.seq, SynthFrames(m));
        break;
    }
    m.applied = c.seq;
  }
  m.taken.clear();  // keeps its capacity; the songs were moved out or are kept by the main thread
  double tempo = m.tempo.load();
  if (m.seq.song != nullptr && tempo != m.seqTempo) {
    m.seqTempo = tempo;
    SequencerSetTempo(m.seq, tempo);
  }
}

// Renders `frames` frames of the synthesizer into m.buffer from `offset`, with a sequencer step
// before each block. The sequencer may start its song over at most once in a step: it is handed a
// loop count of one before each. A song that would come back to its start again within the same
// step (no time has passed), or one that cannot play (Song::playable), runs out, and the song is
// stopped here.
void RenderSteps(Midi& m, int offset, int frames) {
  float* b = m.buffer.data() + 2 * static_cast<size_t>(offset);
  Sequencer& s = m.seq;
  while (frames > 0) {
    int n = std::min(frames, kSynthBlock - static_cast<int>(m.rendered % kSynthBlock));
    if (s.song != nullptr && m.playState == 1) s.loop = 1;
    // A write from a block's start renders the block, and the clock steps the sequencer in it.
    m.blockFrame = m.rendered % kSynthBlock == 0 ? m.rendered : -1;
    fluid_synth_write_float(m.synth, n, b, 0, 2, b, 1, 2);
    m.blockFrame = -1;
    m.rendered += n;
    b += 2 * static_cast<size_t>(n);
    frames -= n;
    if (s.song != nullptr && m.playState == 1 && s.status == Sequencer::kDone) {
      DropPlayer(m);
      m.playState = 0;
      m.stoppedSelf = m.playingGeneration;
    }
  }
  if (s.song != nullptr) m.tick = s.curTicks;
}

bool LoadSoundFont(Midi& m) {
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", kSoundMixRate);
  fluid_settings_setnum(settings, "synth.gain", 0.5);
  fluid_settings_setint(settings, "synth.dynamic-sample-loading", m.dynamicLoading ? 1 : 0);
  fluid_settings_setint(settings, "synth.cpu-cores", 1);
  fluid_settings_setint(settings, "synth.threadsafe-api", 0);  // Midi::synthLock guards it instead
  fluid_settings_setstr(settings, "player.timing-source", "sample");  // the clock counts rendered frames
  fluid_settings_setint(settings, "player.reset-synth", 0);
  fluid_synth_t* synth = new_fluid_synth(settings);
  // Loading a soundfont selects each channel's preset again: with none, it reads no samples.
  for (int c = 0; synth != nullptr && c < 16; ++c) fluid_synth_unset_program(synth, c);
  int font = synth != nullptr ? fluid_synth_sfload(synth, m.path.c_str(), 1) : FLUID_FAILED;
  if (font == FLUID_FAILED) {
    if (synth != nullptr) delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    m.load = 3;
    return false;
  }
  m.settings = settings;
  m.event = new_fluid_midi_event();
  m.synth = synth;
  m.soundFont = font;
  if (m.event == nullptr || !StartClock(m)) {
    m.load = 3;
    return false;
  }
  m.load = 2;  // publishes the synthesizer to the render
  return true;
}

// Pins one preset (a key of Song::programs); one the soundfont lacks falls back as a program change
// does: a drum kit to the standard kit, a melodic preset to its program in bank 0, then to the first.
void Pin(Midi& m, int key, std::vector<int>* pinned) {
  int bank = (key >> 8) & 0xFF;
  int program = key & 0xFF;
  const int drum[] = {bank << 8 | program, 128 << 8};
  const int melodic[] = {bank << 8 | program, program, 0};
  // Reading the samples takes a while (~100 ms for a large preset): the synthesizer is held for one
  // preset at a time, and a render on the device meanwhile outputs no MIDI instead of waiting.
  std::lock_guard<std::mutex> synth(m.synthLock);
  fluid_sfont_t* font = fluid_synth_get_sfont_by_id(m.synth, m.soundFont);
  for (int k : (key & kDrumKey) ? std::span<const int>(drum) : std::span<const int>(melodic)) {
    // Asked first, as the synthesizer logs an error for a preset it cannot pin.
    if (font != nullptr && fluid_sfont_get_preset(font, k >> 8, k & 0xFF) != nullptr &&
        fluid_synth_pin_preset(m.synth, m.soundFont, k >> 8, k & 0xFF) == FLUID_OK) {
      pinned->push_back(k);
      return;
    }
  }
}

void LoaderThread() {
  Midi& m = M();
  std::vector<int> pinnedNow;     // presets pinned for the song that plays
  std::vector<int> pinnedBefore;  // those of the song before, unpinned once the new one has started
  uint64_t unpinAfter = 0;
  bool loaded = false;
  std::unique_lock<std::mutex> lock(m.jobLock);
  for (;;) {
    m.jobWake.wait_for(lock, std::chrono::milliseconds(100), [&] {
      return (m.loadAsked && !loaded) || (!m.pinJobs.empty() && !m.pinsHeld) ||
             (unpinAfter != 0 && m.started.load() >= unpinAfter);
    });
    if (m.loadAsked && !loaded) {
      lock.unlock();
      loaded = true;
      bool ok = LoadSoundFont(m);
      lock.lock();
      m.pinnedWake.notify_all();
      if (!ok) return;
      continue;
    }
    if (unpinAfter != 0 && m.started.load() >= unpinAfter) {
      lock.unlock();
      const std::unordered_set<int> keep(pinnedNow.begin(), pinnedNow.end());
      for (int key : pinnedBefore) {
        if (keep.count(key) != 0) continue;
        std::lock_guard<std::mutex> synth(m.synthLock);  // frees the preset's samples
        fluid_synth_unpin_preset(m.synth, m.soundFont, key >> 8, key & 0xFF);
      }
      lock.lock();
      pinnedBefore.clear();
      unpinAfter = 0;
    }
    if (m.pinJobs.empty() || m.pinsHeld || m.load.load() != 2) continue;
    auto job = std::move(m.pinJobs.back());  // only the last play matters
    m.pinJobs.clear();
    lock.unlock();
    std::vector<int> pins;
    for (int key : job.second->programs) Pin(m, key, &pins);  // pinning a pinned preset again changes nothing
    const std::unordered_set<int> pinning(pins.begin(), pins.end());
    for (int key : pinnedNow) {
      if (pinning.count(key) == 0) pinnedBefore.push_back(key);
    }
    pinnedNow = std::move(pins);
    unpinAfter = job.first;
    lock.lock();
    m.pinnedShown = pinnedNow;
    m.pinned = job.first;
    m.pinnedWake.notify_all();
  }
}

// Starts the loader thread and asks for the soundfont (main thread).
void AskLoad(Midi& m) {
  std::lock_guard<std::mutex> guard(m.jobLock);
  if (!m.loaderRunning) {
    m.loaderRunning = true;
    std::thread(LoaderThread).detach();
  }
  if (m.load.load() == 4) m.load = 1;
  m.loadAsked = true;
  m.jobWake.notify_all();
}

// Frees the songs the render has let go of (main thread).
void SweepRetired(Midi& m) {
  uint64_t applied = m.applied.load();
  std::erase_if(m.retired, [&](const auto& r) { return r.first <= applied; });
}

// Keeps the main thread's song until the render has taken the next command. That one is a play or a
// stop (the only commands after a play or stop here, or after a song the render stopped by itself),
// and taking it the render lets go of the song.
void Retire(Midi& m) {
  if (m.current) m.retired.emplace_back(m.posted + 1, std::move(m.current));
  m.current.reset();
}

uint64_t Post(Midi& m, Command c) {
  SweepRetired(m);
  c.seq = ++m.posted;
  std::lock_guard<std::mutex> guard(m.queueLock);
  m.queue.push_back(std::move(c));
  return m.posted;
}

}  // namespace

namespace kit::sound {

void MidiMixInto(float* out, int frames) {
  Midi& m = M();
  std::lock_guard<std::mutex> guard(m.renderLock);
  // The device's render never waits for the synthesizer: while the loader holds it (reading a
  // preset's samples), this render outputs no MIDI and the song stands still (commands wait too).
  // An offline render is the caller's own time: it waits, so that what it renders does not depend on
  // how fast the loader reads.
  const bool offline = KitSoundIsOffline();
  std::unique_lock<std::mutex> synth(m.synthLock, std::defer_lock);
  if (offline) {
    synth.lock();
  } else if (!synth.try_lock()) {
    return;
  }
  TakeCommands(m);
  if (m.startPending && offline) {
    // It waits for the song's presets too, letting go of the synthesizer for the loader to pin them.
    synth.unlock();
    {
      std::unique_lock<std::mutex> lock(m.jobLock);
      m.pinnedWake.wait(lock, [&] { return m.load.load() == 3 || m.pinned.load() >= m.playingGeneration; });
    }
    synth.lock();
  }
  if (m.startPending && m.load.load() == 2 && m.pinned.load() >= m.playingGeneration) StartPlayer(m);
  if (m.load.load() != 2 || m.synth == nullptr || m.seq.song == nullptr) return;
  size_t samples = 2 * static_cast<size_t>(frames);
  if (m.buffer.size() < samples) m.buffer.resize(samples);  // only for renders larger than a device buffer
  if (m.seekTicks >= 0 && m.seq.status == Sequencer::kPlaying) {
    // The sequencer starts its first pass in its first step and a seek must not reach past the
    // pass's length: a silent step (up to the next block) starts it, then the start position holds.
    // Its samples are not heard, and a seek into a pass not started yet is dropped, as songs have
    // always started here. A song paused before it started keeps its seek until it plays.
    if (SequencerTotalTicks(m.seq) <= 0) {
      RenderSteps(m, 0, kSynthBlock);
      fluid_synth_all_sounds_off(m.synth, -1);
    }
    if (m.seq.song != nullptr) SequencerSeek(m.seq, m.seekTicks);
    m.seekTicks = -1;
  }
  if (m.seq.song == nullptr) return;
  RenderSteps(m, 0, frames);
  const float g = static_cast<float>(m.gain.load());
  const float* b = m.buffer.data();
  for (size_t i = 0; i < samples; ++i) out[i] += b[i] * g;
}

}  // namespace kit::sound

void KitMidiLogMessage(int level, const char* message) {
  if (message == nullptr) return;
  // The line is made under the lock and written after it: the write waits on whatever standard error
  // leads to (a file on a slow disk, a pipe read slowly), and the audio thread logs here too, so a
  // line the loader writes must not hold up the render's count of a repeat.
  LogLine line{};
  const char* write = nullptr;
  {
    RepeatLog& log = Log();
    std::lock_guard<std::mutex> guard(log.lock);
    bool counted = false;
    for (auto& slot : log.slots) {
      if (slot.count == 0 || slot.level != level || std::strncmp(slot.text, message, kLogText - 1) != 0) continue;
      ++slot.count;
      uint64_t c = slot.count;
      while (c % 10 == 0) c /= 10;
      if (c == 1 && log.lines < kLogLines) {  // 10, 100, 1000... repeats
        ++log.lines;
        FormatLogLine(line, level, slot.text, slot.count);
        write = line;
      }
      counted = true;
      break;
    }
    if (!counted) {
      auto& slot = log.slots[log.next];
      log.next = (log.next + 1) % kLogSlots;
      std::snprintf(slot.text, sizeof(slot.text), "%s", message);
      slot.level = level;
      slot.count = 1;
      if (log.lines < kLogLines) {
        ++log.lines;
        FormatLogLine(line, level, slot.text, 1);
        write = line;
      } else if (!log.silenced) {
        log.silenced = true;
        write = "fluidsynth: further messages are not shown";
      }
    }
  }
  if (write != nullptr) KitLogWrite(write);
}

void KitTestMidiLogReset() {
  RepeatLog& log = Log();
  std::lock_guard<std::mutex> guard(log.lock);
  for (auto& slot : log.slots) slot = RepeatLog::Slot();
  log.next = 0;
  log.lines = 0;
  log.silenced = false;
}

int KitMidiLoadSoundFont() {
  Midi& m = M();
  if (m.load.load() != 0) return m.load.load() == 3 ? 1 : 0;
  std::string path;
  for (const char* candidate : kSoundFonts) {
    struct stat st{};
    if (stat(candidate, &st) == 0 && S_ISREG(st.st_mode)) {
      path = candidate;
      break;
    }
  }
  if (path.empty()) {
    m.load = 3;
    return 1;
  }
  for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN}) fluid_set_log_function(level, SynthLog, nullptr);
  for (int level : {FLUID_INFO, FLUID_DBG}) fluid_set_log_function(level, nullptr, nullptr);
  m.path = path;
  m.load = 4;  // read when the first song plays
  return 0;
}

void KitMidiSetDynamicLoading(bool on) { M().dynamicLoading = on; }

bool KitMidiWaitReady() {
  Midi& m = M();
  if (m.load.load() == 4) AskLoad(m);
  std::unique_lock<std::mutex> lock(m.jobLock);
  m.pinnedWake.wait(lock, [&] { return m.load.load() != 1; });
  return m.load.load() == 2;
}

bool KitMidiIsReady() { return M().load.load() == 2; }

void KitMidiHoldSynthLock(bool hold) {
  if (hold) {
    M().synthLock.lock();
  } else {
    M().synthLock.unlock();
  }
}

void KitMidiHoldPresetLoads(bool hold) {
  Midi& m = M();
  std::lock_guard<std::mutex> guard(m.jobLock);
  m.pinsHeld = hold;
  m.jobWake.notify_all();
}

std::vector<int> KitMidiPinnedPresets() {
  Midi& m = M();
  std::lock_guard<std::mutex> guard(m.jobLock);
  std::vector<int> keys = m.pinnedShown;
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

int KitMidiChannelPreset(int channel) {
  Midi& m = M();
  if (m.load.load() != 2 || channel < 0 || channel > 15) return -1;
  std::lock_guard<std::mutex> synth(m.synthLock);
  fluid_preset_t* preset = fluid_synth_get_channel_preset(m.synth, channel);
  return preset == nullptr ? -1 : fluid_preset_get_banknum(preset) << 8 | fluid_preset_get_num(preset);
}

int GGS4OpenDevice(int device, int) {
  if (device != -1 && device != -1100) return kMidiNoDevice;
  return M().load.load() == 0 || M().load.load() == 3 ? kMidiNoSynth : 0;
}

namespace {

// The main thread's view of the state, with a song the render stopped by itself taken into account.
int MainState(Midi& m) {
  if (m.state != 0 && m.stoppedSelf.load() == m.generation) {
    m.state = 0;
    Retire(m);
  }
  return m.state;
}

}  // namespace

int GGS4Play(int, int listId, int startMillis, int, int keyShift) {
  Midi& m = M();
  if (m.load.load() == 0 || m.load.load() == 3) return kMidiNoSynth;
  auto it = m.list.find(listId);
  if (it == m.list.end()) return kMidiNoSong;
  if (m.load.load() == 4) AskLoad(m);
  MainState(m);
  Retire(m);
  m.current = it->second;
  m.currentId = listId;
  m.startMillis = std::max(0, startMillis);
  m.keyShift = std::clamp(keyShift, -127, 127);
  m.state = 1;
  Command c;
  c.kind = Command::kPlay;
  c.song = m.current;
  c.startMillis = m.startMillis;
  c.keyShift = m.keyShift;
  m.generation = Post(m, std::move(c));
  {
    std::lock_guard<std::mutex> guard(m.jobLock);
    m.pinJobs.emplace_back(m.generation, m.current);
    m.jobWake.notify_all();
  }
  return 0;
}

void GGS4Stop(int) {
  Midi& m = M();
  Retire(m);
  m.state = 0;
  Command c;
  c.kind = Command::kStop;
  Post(m, std::move(c));
}

void GGS4Pause() {
  Midi& m = M();
  if (MainState(m) != 1) return;
  m.state = 2;
  Command c;
  c.kind = Command::kPause;
  Post(m, std::move(c));
}

void GGS4Restart() {
  Midi& m = M();
  if (MainState(m) != 2) return;
  m.state = 1;
  Command c;
  c.kind = Command::kRestart;
  Post(m, std::move(c));
}

void GGS4SetMasterTempo(float tempo) {
  double t = tempo > 0.0f ? static_cast<double>(tempo) : 1.0;
  M().tempo = std::clamp(t, 0.01, 100.0);
}

void GGS4SetMasterVolume(int volume) {
  double x = (std::clamp(volume, -127, 0) + 127) / 127.0;
  M().gain = x * x;
}

void GGS4GetPlayerStatus(void* status, int size) {
  if (status == nullptr || size <= 0) return;
  Midi& m = M();
  int32_t values[5] = {0, 0, 0, 0, 0};
  values[0] = MainState(m);
  values[1] = m.state != 0 ? m.currentId : 0;
  if (m.state != 0 && m.current) {
    // Until the render has taken the play (or while the soundfont still loads) the song stands at
    // its start position.
    bool started = m.started.load() >= m.generation;
    int64_t tick = started ? m.tick.load() : m.current->MillisToTicks(m.startMillis);
    if (m.current->totalTicks > 0) tick %= m.current->totalTicks + 1;
    values[2] = static_cast<int32_t>(std::min(m.current->TicksToMillis(tick), 2.0e9));  // as the length is bound
    values[3] = static_cast<int32_t>(tick);
  }
  values[4] = m.keyShift;
  std::memcpy(status, values, std::min<size_t>(sizeof(values), static_cast<size_t>(size)));
}

int GGS4AddListFromMemory(const void* data, int size, int, int listId) {
  Midi& m = M();
  auto song = std::make_shared<Song>();
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (bytes == nullptr || size <= 0 || !ParseSmf(bytes, static_cast<size_t>(size), song.get())) {
    // The id names this file now: a play of it must not sound the song it named before.
    m.list.erase(listId);
    return kMidiBadData;
  }
  m.list[listId] = std::move(song);
  return 0;
}

void GGS4DeleteListItem(int listId) { M().list.erase(listId); }

void GGS4ClearList() { M().list.clear(); }

int GGS4GetSmfInformation(void* info, int size, int listId) {
  if (info == nullptr || size <= 0) return kMidiNoSong;
  auto it = M().list.find(listId);
  if (it == M().list.end()) return kMidiNoSong;
  const Song& song = *it->second;
  int32_t values[9] = {song.division,
                       static_cast<int32_t>(std::min(song.TicksToMillis(song.totalTicks), 2.0e9)),
                       static_cast<int32_t>(std::min<int64_t>(song.totalTicks, INT32_MAX)),
                       song.tracks,
                       song.format,
                       song.tempos.front().microsPerQuarter,
                       0,
                       0,
                       0};
  std::memcpy(info, values, std::min<size_t>(sizeof(values), static_cast<size_t>(size)));
  return 0;
}

bool KitMidiIsValidSmf(const void* data, int size) {
  Song song;
  return size > 0 && ParseSmf(static_cast<const uint8_t*>(data), static_cast<size_t>(size), &song);
}
