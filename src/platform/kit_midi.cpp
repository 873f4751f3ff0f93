/*
 * Plays Standard MIDI Files through FluidSynth and adds the sound to the mixer's output. A song is
 * checked and measured by ParseSmf when it is added to the list, and playing it hands its bytes to
 * a new FluidSynth player. The SoundFont loads on a thread of its own; a play asked for meanwhile
 * is remembered and started by that thread. Player, synthesizer and list are shared state under
 * the mixer lock, while the load state is atomic so that it can be read without it.
 * KitMidiLoadSoundFont has to come before a play is accepted.
 */
#include "platform/kit_midi.h"

#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "platform/kit_sound.h"
#include "platform/sound_decode.h"

namespace {

// Tried in this order; the first that is a regular file is used.
const char* const kSoundFonts[] = {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2"};
constexpr int kMaxTracks = 1024;

// ---- Standard MIDI File reading ----

struct TempoChange {
  int64_t tick = 0;
  // 120 quarter notes a minute, the tempo a MIDI file has until it sets one.
  int microsPerQuarter = 500000;
};

struct Song {
  // The whole file as it was added; StartLocked gives it to the player.
  std::vector<uint8_t> image;
  int format = 0;
  int tracks = 0;
  int division = 480;   // ticks per quarter note; 0 for SMPTE time
  double smpteTicksPerSecond = 0;
  int64_t totalTicks = 0;
  std::vector<TempoChange> tempos;  // sorted by tick, the first at tick 0

  // Adds up the time of each tempo stretch up to `tick`. With 480 ticks per quarter, 500000 from
  // tick 0 and 250000 from tick 480, tick 960 is 500 + 250 = 750 ms.
  double TicksToMillis(int64_t tick) const {
    if (division == 0) return smpteTicksPerSecond > 0 ? tick * 1000.0 / smpteTicksPerSecond : 0;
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
  // The inverse of TicksToMillis, rounded down to a whole tick. With the tempos of the example
  // there, 501 ms is 1 ms into the second stretch at about 0.52 ms a tick, which gives 480 + 1 =
  // 481.
  int64_t MillisToTicks(double ms) const {
    if (division == 0) return static_cast<int64_t>(ms * smpteTicksPerSecond / 1000.0);
    double at = 0;
    for (size_t i = 0; i < tempos.size(); ++i) {
      double perTick = tempos[i].microsPerQuarter / 1000.0 / division;
      int64_t to = i + 1 < tempos.size() ? tempos[i + 1].tick : INT64_MAX;
      // The last tempo has no end, so its infinite span takes whatever time is left.
      double spanMs = to == INT64_MAX ? INFINITY : static_cast<double>(to - tempos[i].tick) * perTick;
      if (ms <= at + spanMs) return tempos[i].tick + static_cast<int64_t>((ms - at) / perTick);
      at += spanMs;
    }
    return 0;
  }
};

uint32_t Be32(const uint8_t* p) { return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]; }
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Seven bits per byte, high bit set on all but the last: 81 48 is 128 + 72 = 200. More than four
// bytes fail. `value` is written only on success, but `pos` moves on either way.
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

// Reads the header and walks every track; false for anything that is not a well-formed SMF.
bool ParseSmf(const uint8_t* p, size_t size, Song* song) {
  if (p == nullptr || size < 14 || std::memcmp(p, "MThd", 4) != 0) return false;
  uint32_t headerLength = Be32(p + 4);
  // The size check above keeps size - 8 from wrapping. A header longer than 6 bytes is accepted
  // and its extra bytes are skipped.
  if (headerLength < 6 || headerLength > size - 8) return false;
  song->format = Be16(p + 8);
  song->tracks = Be16(p + 10);
  uint16_t division = Be16(p + 12);
  // A division of 0 has to be refused here: Song uses 0 to mark SMPTE time, and the conversions
  // divide by it otherwise.
  if (song->format > 2 || song->tracks == 0 || song->tracks > kMaxTracks || division == 0) return false;
  if (division & 0x8000) {
    // The high byte is the negated frame rate. For E7 28 that is 25 frames of 40 ticks, so 1000
    // ticks per second; 29 stands for 29.97.
    int fps = -static_cast<int8_t>(division >> 8);
    int perFrame = division & 0xFF;
    if (fps <= 0 || perFrame == 0) return false;
    song->division = 0;
    song->smpteTicksPerSecond = (fps == 29 ? 29.97 : fps) * perFrame;
  } else {
    song->division = division;
  }
  size_t pos = 8 + headerLength;
  int found = 0;
  song->tempos.clear();
  song->totalTicks = 0;
  // Runs until the header's number of tracks is found, so a file with fewer fails and bytes after
  // the last one are ignored.
  while (found < song->tracks) {
    if (pos + 8 > size) return false;
    uint32_t length = Be32(p + pos + 4);
    bool isTrack = std::memcmp(p + pos, "MTrk", 4) == 0;
    pos += 8;
    // Compared with what is left rather than added to `pos`, so a huge length cannot overflow.
    if (length > size - pos) return false;
    size_t end = pos + length;
    // Chunks of other kinds are skipped by their length and do not count as tracks.
    if (!isTrack) {
      pos = end;
      continue;
    }
    ++found;
    int64_t tick = 0;
    uint8_t running = 0;
    bool ended = false;
    while (pos < end && !ended) {
      uint32_t delta = 0;
      if (!ReadVarLen(p, end, &pos, &delta)) return false;
      tick += delta;
      if (pos >= end) return false;
      uint8_t status = p[pos];
      // A byte without the high bit is already the first data byte of a message that repeats the
      // last status, so it is left unread for the data step below.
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
        if (type == 0x51 && len == 3) {
          int micros = (p[pos] << 16) | (p[pos + 1] << 8) | p[pos + 2];
          // A tempo of 0 is left out because MillisToTicks divides by the time per tick.
          if (micros > 0) song->tempos.push_back({tick, micros});
        }
        if (type == 0x2F) ended = true;
        pos += len;
        running = 0;
      } else if (status == 0xF0 || status == 0xF7) {
        uint32_t len = 0;
        if (!ReadVarLen(p, end, &pos, &len) || len > end - pos) return false;
        pos += len;
        running = 0;
      } else if (status >= 0xF1) {
        return false;  // system common and real-time messages do not belong in a file
      } else {
        // Program change and channel pressure carry one data byte, the other channel messages two.
        int dataBytes = ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) ? 1 : 2;
        if (pos + static_cast<size_t>(dataBytes) > end) return false;
        for (int i = 0; i < dataBytes; ++i) {
          if (p[pos + i] & 0x80) return false;
        }
        pos += static_cast<size_t>(dataBytes);
        running = status;
      }
    }
    // The longest track sets the length of the song.
    song->totalTicks = std::max(song->totalTicks, tick);
    pos = end;
  }
  // Tempo changes were gathered track by track. The stable sort keeps the reading order of those
  // on the same tick; the earlier one then spans no time and the last one read holds.
  std::stable_sort(song->tempos.begin(), song->tempos.end(),
                   [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
  // The conversions and GGS4GetSmfInformation rely on a first entry at tick 0.
  if (song->tempos.empty() || song->tempos.front().tick != 0) song->tempos.insert(song->tempos.begin(), TempoChange{});
  return true;
}

// ---- The synthesizer ----

struct Midi {
  std::map<int, std::shared_ptr<const Song>> list;
  // Set by KitMidiLoadSoundFont and, at the end of loading, by LoadWorker; 3 is final.
  std::atomic<int> load{0};  // 0 not asked, 1 loading, 2 ready, 3 failed
  bool dynamicLoading = false;
  std::thread loader;
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_player_t* player = nullptr;
  // Shares ownership with the list, so a song that is deleted or replaced there stays alive while
  // it plays.
  std::shared_ptr<const Song> current;
  int currentId = 0;
  int state = 0;  // 0 stopped, 1 playing, 2 paused
  // A play that waits for the synthesizer; StartLocked and GGS4Stop clear it.
  bool startPending = false;
  int startMillis = 0;
  int keyShift = 0;
  double tempo = 1.0;
  double gain = 1.0;
  int seekTicks = -1;  // a start position, taken once the player has read its song
  std::vector<float> buffer;
};

Midi& M() {
  static Midi* midi = new Midi();  // lives past static destruction: the audio thread may still run
  return *midi;
}

// The player passes its events through here on their way to the synthesizer. Channel 9 is the drum
// channel, where a key picks an instrument, so it is not shifted. With a shift of 12, key 60
// sounds as 72, while 120 would become 132 and is dropped.
int KeyHandler(void* data, fluid_midi_event_t* event) {
  auto* m = static_cast<Midi*>(data);
  int type = fluid_midi_event_get_type(event);
  if (m->keyShift != 0 && (type == 0x80 || type == 0x90 || type == 0xA0) && fluid_midi_event_get_channel(event) != 9) {
    int key = fluid_midi_event_get_key(event) + m->keyShift;
    if (key < 0 || key > 127) return FLUID_OK;  // shifted out of the keyboard: not played
    fluid_midi_event_set_key(event, key);
  }
  return fluid_synth_handle_midi_event(m->synth, event);
}

void DropPlayerLocked(Midi& m) {
  if (m.player != nullptr) {
    fluid_player_stop(m.player);
    delete_fluid_player(m.player);
    m.player = nullptr;
  }
  // A stop is silent at once: the sound manager fades a song out before it stops it.
  if (m.synth != nullptr) fluid_synth_all_sounds_off(m.synth, -1);
}

// Starts the current song on the synthesizer; expects the mixer lock and a ready synthesizer.
void StartLocked(Midi& m) {
  DropPlayerLocked(m);
  m.startPending = false;
  if (!m.current) return;
  // Clears the programs and controllers the previous song left behind.
  if (m.synth != nullptr) fluid_synth_system_reset(m.synth);
  m.player = new_fluid_player(m.synth);
  if (m.player == nullptr) return;
  fluid_player_set_playback_callback(m.player, KeyHandler, &m);
  fluid_player_add_mem(m.player, m.current->image.data(), m.current->image.size());
  // -1 repeats the song without end.
  fluid_player_set_loop(m.player, -1);
  fluid_player_set_tempo(m.player, FLUID_PLAYER_TEMPO_INTERNAL, m.tempo);
  fluid_player_play(m.player);
  m.seekTicks = -1;
  if (m.startMillis > 0) {
    int64_t ticks = m.current->MillisToTicks(m.startMillis);
    // A start beyond the end wraps round: tick 2300 of a 1000-tick song starts at 300.
    if (m.current->totalTicks > 0) ticks %= m.current->totalTicks;
    m.seekTicks = static_cast<int>(std::min<int64_t>(ticks, INT32_MAX));
  }
  // The song was paused while the SoundFont was still loading; the player is kept, stopped, for
  // GGS4Restart.
  if (m.state == 2) fluid_player_stop(m.player);
}

// Does the slow loading without the mixer lock and takes it only to hand over the result, so the
// mixer is not held up.
void LoadWorker(bool dynamic, std::string path) {
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", kSoundMixRate);
  fluid_settings_setnum(settings, "synth.gain", 0.5);
  // The player advances with the samples that are rendered, not with the wall clock.
  fluid_settings_setstr(settings, "player.timing-source", "sample");
  fluid_settings_setint(settings, "synth.dynamic-sample-loading", dynamic ? 1 : 0);
  fluid_settings_setint(settings, "synth.cpu-cores", 1);
  fluid_synth_t* synth = new_fluid_synth(settings);
  bool ok = synth != nullptr && fluid_synth_sfload(synth, path.c_str(), 1) != FLUID_FAILED;
  Midi& m = M();
  std::lock_guard<std::mutex> guard(kit::sound::MixerLock());
  if (!ok) {
    // The synthesizer uses its settings until it is deleted, so it goes first.
    if (synth != nullptr) delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    m.load = 3;
    return;
  }
  m.settings = settings;
  m.synth = synth;
  // Set after the synthesizer is in place, because readers take 2 to mean it can be used.
  m.load = 2;
  if (m.startPending) StartLocked(m);
}

}  // namespace

namespace kit::sound {

// Takes no lock itself: the player is deleted and replaced under the mixer lock, so the caller
// must hold it.
void MidiMixInto(float* out, int frames) {
  Midi& m = M();
  if (m.load.load() != 2 || m.synth == nullptr) return;
  if (m.player == nullptr) return;
  m.buffer.resize(2 * static_cast<size_t>(frames));
  float* b = m.buffer.data();
  if (m.seekTicks >= 0 && m.player != nullptr) {
    // The player reads its song in its first timer step and forgets a seek asked before; a silent
    // step of one timer period lets it read, then the seek holds.
    if (fluid_player_get_total_ticks(m.player) <= 0) {
      fluid_synth_write_float(m.synth, 64, b, 0, 2, b, 1, 2);
      fluid_synth_all_sounds_off(m.synth, -1);
    }
    fluid_player_seek(m.player, m.seekTicks);
    m.seekTicks = -1;
  }
  // Left goes to the even and right to the odd places of the buffer, giving interleaved stereo.
  fluid_synth_write_float(m.synth, frames, b, 0, 2, b, 1, 2);
  const float g = static_cast<float>(m.gain);
  // Adds to what `out` already holds, so other sounds in it are kept.
  for (size_t i = 0; i < 2 * static_cast<size_t>(frames); ++i) out[i] += b[i] * g;
}

}  // namespace kit::sound

// Returns 0 when loading has begun or is done and 1 when it failed or no file was found. A failure
// is not tried again.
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
  // Set before the thread starts; set later, it could overwrite the worker's own result.
  m.load = 1;
  // The dynamic loading choice is copied here, so KitMidiSetDynamicLoading has no effect on a load
  // already begun.
  m.loader = std::thread(LoadWorker, m.dynamicLoading, path);
  m.loader.detach();
  return 0;
}

void KitMidiSetDynamicLoading(bool on) { M().dynamicLoading = on; }

// Polls until loading ends; returns false at once if no load was asked for.
bool KitMidiWaitReady() {
  while (M().load.load() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return M().load.load() == 2;
}

bool KitMidiIsReady() { return M().load.load() == 2; }

int GGS4OpenDevice(int device, int) {
  if (device != -1 && device != -1100) return kMidiNoDevice;
  // A SoundFont that is still loading counts as success, since GGS4Play accepts songs by then.
  return M().load.load() == 0 || M().load.load() == 3 ? kMidiNoSynth : 0;
}

int GGS4Play(int, int listId, int startMillis, int, int keyShift) {
  Midi& m = M();
  if (m.load.load() == 0 || m.load.load() == 3) return kMidiNoSynth;
  std::lock_guard<std::mutex> guard(kit::sound::MixerLock());
  auto it = m.list.find(listId);
  if (it == m.list.end()) return kMidiNoSong;
  m.current = it->second;
  m.currentId = listId;
  m.startMillis = std::max(0, startMillis);
  m.keyShift = std::clamp(keyShift, -127, 127);
  m.state = 1;
  // While loading goes on, the request stays pending and LoadWorker starts it.
  m.startPending = true;
  if (m.load.load() == 2) StartLocked(m);
  return 0;
}

void GGS4Stop(int) {
  Midi& m = M();
  std::lock_guard<std::mutex> guard(kit::sound::MixerLock());
  DropPlayerLocked(m);
  m.state = 0;
  // Without this, LoadWorker would still start a song stopped during loading.
  m.startPending = false;
}

void GGS4Pause() {
  Midi& m = M();
  std::lock_guard<std::mutex> guard(kit::sound::MixerLock());
  // Only a playing song can be paused. The player is kept, and with it the position.
  if (m.state != 1) return;
  m.state = 2;
  if (m.player != nullptr) {
    fluid_player_stop(m.player);
    fluid_synth_all_notes_off(m.synth, -1);
  }
}

void GGS4Restart() {
  Midi& m = M();
  std::lock_guard<std::mutex> guard(kit::sound::MixerLock());
  if (m.state != 2) return;
  // With no player yet this is enough: StartLocked then starts the song unpaused.
  m.state = 1;
  if (m.player != nullptr) fluid_player_play(m.player);
}

void GGS4SetMasterTempo(float tempo) {
  Midi& m = M();
  std::lock_guard<std::mutex> guard(kit::sound::MixerLock());
  // Zero, negative and NaN tempos mean normal speed. The value is stored, so it also holds for
  // songs started later.
  double t = tempo > 0.0f ? static_cast<double>(tempo) : 1.0;
  m.tempo = std::clamp(t, 0.01, 100.0);
  if (m.player != nullptr) fluid_player_set_tempo(m.player, FLUID_PLAYER_TEMPO_INTERNAL, m.tempo);
}

void GGS4SetMasterVolume(int volume) {
  Midi& m = M();
  std::lock_guard<std::mutex> guard(kit::sound::MixerLock());
  // Maps -127..0 to 0..1 and squares it: -64 gives 63/127, about 0.5, and a gain of about 0.25.
  double x = (std::clamp(volume, -127, 0) + 127) / 127.0;
  m.gain = x * x;
}

void GGS4GetPlayerStatus(void* status, int size) {
  if (status == nullptr || size <= 0) return;
  Midi& m = M();
  int32_t values[5] = {0, 0, 0, 0, 0};
  {
    std::lock_guard<std::mutex> guard(kit::sound::MixerLock());
    values[0] = m.state;
    values[1] = m.state != 0 ? m.currentId : 0;
    if (m.state != 0 && m.current) {
      // Until the song has really started, the requested start position is reported.
      int64_t tick = m.player != nullptr && !m.startPending ? fluid_player_get_current_tick(m.player)
                                                            : m.current->MillisToTicks(m.startMillis);
      // The + 1 lets the end tick itself be reported instead of turning into 0.
      if (m.current->totalTicks > 0) tick %= m.current->totalTicks + 1;
      // Milliseconds at the song's own tempo; the master tempo does not enter.
      values[2] = static_cast<int32_t>(m.current->TicksToMillis(tick));
      values[3] = static_cast<int32_t>(tick);
    }
    values[4] = m.keyShift;
  }
  // A smaller buffer gets only the first values, a larger one keeps its remaining bytes.
  std::memcpy(status, values, std::min<size_t>(sizeof(values), static_cast<size_t>(size)));
}

int GGS4AddListFromMemory(const void* data, int size, int, int listId) {
  if (data == nullptr || size <= 0) return kMidiBadData;
  auto song = std::make_shared<Song>();
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Parsed before the lock is taken, and bad data leaves the list as it was. An id already in use
  // gets the new song.
  if (!ParseSmf(bytes, static_cast<size_t>(size), song.get())) return kMidiBadData;
  song->image.assign(bytes, bytes + size);
  std::lock_guard<std::mutex> guard(kit::sound::MixerLock());
  M().list[listId] = std::move(song);
  return 0;
}

void GGS4DeleteListItem(int listId) {
  // Declared before the guard, so it is destroyed after the lock is released and the song's memory
  // is not freed under it.
  std::shared_ptr<const Song> dying;
  std::lock_guard<std::mutex> guard(kit::sound::MixerLock());
  auto it = M().list.find(listId);
  if (it == M().list.end()) return;
  dying = std::move(it->second);
  M().list.erase(it);
}

void GGS4ClearList() {
  std::lock_guard<std::mutex> guard(kit::sound::MixerLock());
  M().list.clear();
}

int GGS4GetSmfInformation(void* info, int size, int listId) {
  if (info == nullptr || size <= 0) return kMidiNoSong;
  std::shared_ptr<const Song> song;
  {
    std::lock_guard<std::mutex> guard(kit::sound::MixerLock());
    auto it = M().list.find(listId);
    if (it == M().list.end()) return kMidiNoSong;
    // The copied pointer keeps the song alive, so the conversions below can run without the lock.
    song = it->second;
  }
  int32_t values[9] = {song->division,
                       static_cast<int32_t>(std::min(song->TicksToMillis(song->totalTicks), 2.0e9)),
                       static_cast<int32_t>(std::min<int64_t>(song->totalTicks, INT32_MAX)),
                       song->tracks,
                       song->format,
                       song->tempos.front().microsPerQuarter,
                       0,
                       0,
                       0};
  std::memcpy(info, values, std::min<size_t>(sizeof(values), static_cast<size_t>(size)));
  return 0;
}

// Runs the full parse on a song that is thrown away, so it accepts exactly what
// GGS4AddListFromMemory accepts.
bool KitMidiIsValidSmf(const void* data, int size) {
  Song song;
  return size > 0 && ParseSmf(static_cast<const uint8_t*>(data), static_cast<size_t>(size), &song);
}
