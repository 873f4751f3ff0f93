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
#include <vector>

#include "platform/base/kit_clock.h"
#include "platform/sound/kit_sound.h"
#include "platform/sound/sound_decode.h"

namespace {

const char* const kSoundFonts[] = {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2"};
constexpr int kMaxTracks = 1024;
constexpr int kDrumChannel = 9;
constexpr int kDrumKey = 1 << 16;  // marks a preset the drum channel selects (see Song::programs)

// A text event the kit puts at the end of every song it plays: the player hands it to the kit just
// after the last events of each pass, where the kit resets the synthesizer (see ResetSynth).
constexpr char kPassEnd[] = "pyrel: end of pass";
constexpr size_t kPassEndLength = sizeof(kPassEnd) - 1;

// ---- Standard MIDI File reading ----

struct TempoChange {
  int64_t tick = 0;
  int microsPerQuarter = 500000;
};

struct Song {
  std::vector<uint8_t> image;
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
      if (ms <= at + spanMs) return tempos[i].tick + static_cast<int64_t>((ms - at) / perTick);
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

// The length the synthesizer's player insists on for a meta event, -1 for any length. It gives up a
// whole song over one event of another length, and then retries it without end.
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

// Reads the header and walks every track; false for anything that is not a well-formed SMF or that
// the player cannot play as a song. What is refused and what is repaired, decided once here:
// - refused: anything but an SMF with ticks per quarter note (SMPTE time is not counted by the
//   player), a track cut short or ill formed, and a song of no length (no track reaches past tick
//   0: an empty track, an end of track first). A song of no length comes back to its start without
//   time passing, so looping it never ends.
// - repaired: a meta event whose length the player does not accept (a tempo without its three bytes,
//   an end of track with data) and a tempo of 0 are skipped, their time kept; running status is
//   written out, data after the end of a track and chunks that are no tracks are dropped, a track
//   without an end gets one.
// The player is given the rewritten image (song->image), so it reads only what was checked here.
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
  // What the song can select, gathered over all tracks. The player plays the tracks of one step in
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
        sysEx = true;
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
  auto use = [&](int key) {
    if (std::find(song->programs.begin(), song->programs.end(), key) == song->programs.end()) song->programs.push_back(key);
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
  song->image = std::move(out);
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

void WriteLogLine(int level, const char* text, uint64_t count) {
  char line[kLogText + 64];
  if (count <= 1) {
    std::snprintf(line, sizeof(line), "fluidsynth: %s: %s", LevelName(level), text);
  } else {
    std::snprintf(line, sizeof(line), "fluidsynth: %s: %s (%llu times)", LevelName(level), text,
                  static_cast<unsigned long long>(count));
  }
  KitLogWrite(line);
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
  // then, so that no song is freed on the audio thread.
  std::vector<std::pair<uint64_t, std::shared_ptr<const Song>>> retired;
  std::mutex queueLock;
  std::vector<Command> queue;
  std::atomic<double> tempo{1.0};
  std::atomic<double> gain{1.0};
  // Published by the render for the main thread.
  std::atomic<uint64_t> applied{0};      // number of the last command the render has taken
  std::atomic<uint64_t> stoppedSelf{0};  // number of the play whose song the render stopped (below)
  std::atomic<int64_t> tick{0};

  // The render's side, under `renderLock` (the audio thread or an offline render). The loader sets
  // the synthesizer's fields before it publishes `load` 2, and never takes this lock.
  std::mutex renderLock;
  std::vector<Command> taken;
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  int soundFont = -1;
  fluid_player_t* player = nullptr;
  std::shared_ptr<const Song> playing;
  uint64_t playingGeneration = 0;
  int playState = 0;
  bool startPending = false;
  int playStart = 0;
  int playKeyShift = 0;
  double playerTempo = 1.0;
  int seekTicks = -1;     // a start position, taken once the player has read its song
  int64_t rendered = 0;   // frames the synthesizer has rendered: its steps fall on multiples of 64
  std::vector<float> buffer;
};

Midi& M() {
  static Midi* midi = new Midi();  // lives past static destruction: the audio thread may still run
  return *midi;
}

// The synthesizer renders in blocks of this many frames and runs the song's player once per block.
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

int KeyHandler(void* data, fluid_midi_event_t* event) {
  auto* m = static_cast<Midi*>(data);
  int type = fluid_midi_event_get_type(event);
  if (type == 0x01) {
    // The synthesizer takes no text; the end of a pass resets it, as the player's own reset between
    // passes would (which is turned off: it would give every channel its reset preset).
    char* text = nullptr;
    int size = 0;
    const int n = static_cast<int>(kPassEndLength);
    bool ok = fluid_midi_event_get_text(event, reinterpret_cast<void**>(&text), &size) == FLUID_OK && text != nullptr;
    // The player hands the text over with a closing zero.
    if (ok && (size == n || (size == n + 1 && text[n] == 0)) && std::memcmp(text, kPassEnd, kPassEndLength) == 0) {
      ResetSynth(*m);
    }
    return FLUID_OK;
  }
  if (m->playKeyShift != 0 && (type == 0x80 || type == 0x90 || type == 0xA0) && fluid_midi_event_get_channel(event) != 9) {
    int key = fluid_midi_event_get_key(event) + m->playKeyShift;
    if (key < 0 || key > 127) return FLUID_OK;  // shifted out of the keyboard: not played
    fluid_midi_event_set_key(event, key);
  }
  return fluid_synth_handle_midi_event(m->synth, event);
}

void DropPlayer(Midi& m) {
  if (m.player != nullptr) {
    fluid_player_stop(m.player);
    delete_fluid_player(m.player);
    m.player = nullptr;
  }
  // A stop is silent at once: the sound manager fades a song out before it stops it.
  if (m.synth != nullptr) fluid_synth_all_sounds_off(m.synth, -1);
}

// Starts the song to play on the synthesizer; expects the render lock and a ready synthesizer.
void StartPlayer(Midi& m) {
  DropPlayer(m);
  m.startPending = false;
  if (!m.playing) return;
  if (m.synth != nullptr) ResetSynth(m);
  m.player = new_fluid_player(m.synth);
  if (m.player == nullptr) return;
  fluid_player_set_playback_callback(m.player, KeyHandler, &m);
  fluid_player_add_mem(m.player, m.playing->image.data(), m.playing->image.size());
  fluid_player_set_loop(m.player, -1);
  m.started = m.playingGeneration;
  m.playerTempo = m.tempo.load();
  fluid_player_set_tempo(m.player, FLUID_PLAYER_TEMPO_INTERNAL, m.playerTempo);
  fluid_player_play(m.player);
  m.seekTicks = -1;
  if (m.playStart > 0) {
    int64_t ticks = m.playing->MillisToTicks(m.playStart);
    if (m.playing->totalTicks > 0) ticks %= m.playing->totalTicks;
    m.seekTicks = static_cast<int>(std::min<int64_t>(ticks, INT32_MAX));
  }
  if (m.playState == 2) fluid_player_stop(m.player);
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
        if (m.player != nullptr) {
          fluid_player_stop(m.player);
          fluid_synth_all_notes_off(m.synth, -1);
        }
        break;
      case Command::kRestart:
        if (m.playState != 2) break;
        m.playState = 1;
        if (m.player != nullptr) fluid_player_play(m.player);
        break;
    }
    m.applied = c.seq;
  }
  m.taken.clear();  // keeps its capacity; the songs were moved out or are kept by the main thread
  double tempo = m.tempo.load();
  if (m.player != nullptr && tempo != m.playerTempo) {
    m.playerTempo = tempo;
    fluid_player_set_tempo(m.player, FLUID_PLAYER_TEMPO_INTERNAL, tempo);
  }
}

// Renders `frames` frames of the synthesizer into m.buffer from `offset`, one player step at a time.
// The player may start its song over at most once in a step: it is handed a loop count of one before
// each. A song that comes back to its start again within the same step (no time has passed: a song of
// no length, or one the player cannot read) ends the player instead of spinning in it, and the song
// is stopped here.
void RenderSteps(Midi& m, int offset, int frames) {
  float* b = m.buffer.data() + 2 * static_cast<size_t>(offset);
  while (frames > 0) {
    int n = std::min(frames, kSynthBlock - static_cast<int>(m.rendered % kSynthBlock));
    if (m.player != nullptr && m.playState == 1) fluid_player_set_loop(m.player, 1);
    fluid_synth_write_float(m.synth, n, b, 0, 2, b, 1, 2);
    m.rendered += n;
    b += 2 * static_cast<size_t>(n);
    frames -= n;
    if (m.player != nullptr && m.playState == 1 && fluid_player_get_status(m.player) == FLUID_PLAYER_DONE) {
      DropPlayer(m);
      m.playState = 0;
      m.stoppedSelf = m.playingGeneration;
    }
  }
  if (m.player != nullptr) m.tick = fluid_player_get_current_tick(m.player);
}

bool LoadSoundFont(Midi& m) {
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", kSoundMixRate);
  fluid_settings_setnum(settings, "synth.gain", 0.5);
  fluid_settings_setstr(settings, "player.timing-source", "sample");
  fluid_settings_setint(settings, "synth.dynamic-sample-loading", m.dynamicLoading ? 1 : 0);
  fluid_settings_setint(settings, "synth.cpu-cores", 1);
  fluid_settings_setint(settings, "player.reset-synth", 0);  // the kit resets at the end of each pass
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
  m.synth = synth;
  m.soundFont = font;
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
      return (m.loadAsked && !loaded) || !m.pinJobs.empty() || (unpinAfter != 0 && m.started.load() >= unpinAfter);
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
      for (int key : pinnedBefore) {
        if (std::find(pinnedNow.begin(), pinnedNow.end(), key) == pinnedNow.end())
          fluid_synth_unpin_preset(m.synth, m.soundFont, key >> 8, key & 0xFF);
      }
      pinnedBefore.clear();
      unpinAfter = 0;
    }
    if (m.pinJobs.empty() || m.load.load() != 2) continue;
    auto job = std::move(m.pinJobs.back());  // only the last play matters
    m.pinJobs.clear();
    lock.unlock();
    std::vector<int> pins;
    for (int key : job.second->programs) Pin(m, key, &pins);  // pinning a pinned preset again changes nothing
    for (int key : pinnedNow) {
      if (std::find(pins.begin(), pins.end(), key) == pins.end()) pinnedBefore.push_back(key);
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

// Keeps the main thread's song until the render has taken the next command.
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
  TakeCommands(m);
  if (m.startPending && KitSoundIsOffline()) {
    // An offline render is the caller's own time: it waits for the presets, so that what it renders
    // does not depend on how fast the loader reads them.
    std::unique_lock<std::mutex> lock(m.jobLock);
    m.pinnedWake.wait(lock, [&] { return m.load.load() == 3 || m.pinned.load() >= m.playingGeneration; });
  }
  if (m.startPending && m.load.load() == 2 && m.pinned.load() >= m.playingGeneration) StartPlayer(m);
  if (m.load.load() != 2 || m.synth == nullptr || m.player == nullptr) return;
  size_t samples = 2 * static_cast<size_t>(frames);
  if (m.buffer.size() < samples) m.buffer.resize(samples);  // only for renders larger than a device buffer
  if (m.seekTicks >= 0) {
    // The player reads its song in its first timer step and forgets a seek asked before; a silent
    // step of one timer period lets it read, then the seek holds.
    if (fluid_player_get_total_ticks(m.player) <= 0) {
      RenderSteps(m, 0, kSynthBlock);
      fluid_synth_all_sounds_off(m.synth, -1);
    }
    if (m.player != nullptr) fluid_player_seek(m.player, m.seekTicks);
    m.seekTicks = -1;
  }
  if (m.player == nullptr) return;
  RenderSteps(m, 0, frames);
  const float g = static_cast<float>(m.gain.load());
  const float* b = m.buffer.data();
  for (size_t i = 0; i < samples; ++i) out[i] += b[i] * g;
}

}  // namespace kit::sound

void KitMidiLogMessage(int level, const char* message) {
  if (message == nullptr) return;
  RepeatLog& log = Log();
  std::lock_guard<std::mutex> guard(log.lock);
  for (auto& slot : log.slots) {
    if (slot.count == 0 || slot.level != level || std::strncmp(slot.text, message, kLogText - 1) != 0) continue;
    ++slot.count;
    uint64_t c = slot.count;
    while (c % 10 == 0) c /= 10;
    if (c == 1 && log.lines < kLogLines) {  // 10, 100, 1000... repeats
      ++log.lines;
      WriteLogLine(level, slot.text, slot.count);
    }
    return;
  }
  auto& slot = log.slots[log.next];
  log.next = (log.next + 1) % kLogSlots;
  std::snprintf(slot.text, sizeof(slot.text), "%s", message);
  slot.level = level;
  slot.count = 1;
  if (log.lines < kLogLines) {
    ++log.lines;
    WriteLogLine(level, slot.text, 1);
  } else if (!log.silenced) {
    log.silenced = true;
    KitLogWrite("fluidsynth: further messages are not shown");
  }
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
    values[2] = static_cast<int32_t>(m.current->TicksToMillis(tick));
    values[3] = static_cast<int32_t>(tick);
  }
  values[4] = m.keyShift;
  std::memcpy(status, values, std::min<size_t>(sizeof(values), static_cast<size_t>(size)));
}

int GGS4AddListFromMemory(const void* data, int size, int, int listId) {
  if (data == nullptr || size <= 0) return kMidiBadData;
  auto song = std::make_shared<Song>();
  if (!ParseSmf(static_cast<const uint8_t*>(data), static_cast<size_t>(size), song.get())) return kMidiBadData;
  M().list[listId] = std::move(song);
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
