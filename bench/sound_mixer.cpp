// The sound layer's costs, offline (no sound card): the mix of a busy scene per second of audio, the
// start of a BGM, loading and reloading a sound effect, the MIDI soundfont and a MIDI start.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "core/runtime_state.h"
#include "data/game_database.h"
#include "events/store/game_system.h"
#include "media/sound/game_sound.h"
#include "media/sound/midi_player.h"
#include "platform/sound/kit_midi.h"
#include "platform/sound/kit_sound.h"
#include "support/reference_se_queue.h"

namespace {

std::vector<float> Tone(double hz, int rate, int frames) {
  std::vector<float> s(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    // A tone with a slow wobble, so the encoder has something to code.
    float v = static_cast<float>(0.2 * std::sin(2 * M_PI * hz * i / rate) * (0.7 + 0.3 * std::sin(i * 0.0003)));
    s[2 * static_cast<size_t>(i)] = v;
    s[2 * static_cast<size_t>(i) + 1] = -v;
  }
  return s;
}

const std::vector<uint8_t>& OggOfSeconds(int seconds) {
  static std::vector<std::vector<uint8_t>> cache(200);
  auto& bytes = cache[static_cast<size_t>(seconds)];
  if (bytes.empty()) bytes = KitSoundEncode("ogg", Tone(330.0, 44100, 44100 * seconds), 44100, 2);
  return bytes;
}

const std::vector<uint8_t>& SeWav() {
  static std::vector<uint8_t> bytes = KitSoundEncode("wav", Tone(880.0, 44100, 44100 / 2), 44100, 2);
  return bytes;
}

// A type-0 Standard MIDI File at 480 ticks per quarter of one track's events (its end added).
std::vector<uint8_t> SmfOfTrack(std::vector<uint8_t> track) {
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
  uint32_t len = static_cast<uint32_t>(track.size());
  out.insert(out.end(), {static_cast<uint8_t>(len >> 24), static_cast<uint8_t>(len >> 16), static_cast<uint8_t>(len >> 8),
                         static_cast<uint8_t>(len)});
  out.insert(out.end(), track.begin(), track.end());
  return out;
}

const std::vector<uint8_t> SmfSong() {
  std::vector<uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xC0, 0x00};
  for (int n = 0; n < 64; ++n) {
    for (int k : {48, 52, 55, 60, 64, 67, 72, 76}) track.insert(track.end(), {0x00, 0x90, static_cast<uint8_t>(k), 90});
    track.insert(track.end(), {0x83, 0x60, 0x80, 48, 0});
    for (int k : {52, 55, 60, 64, 67, 72, 76}) track.insert(track.end(), {0x00, 0x80, static_cast<uint8_t>(k), 0});
  }
  return SmfOfTrack(track);
}

// 32 sound effects (44.1 kHz, decoded at load) plus a streamed Ogg BGM and BGS, looping; with midi a
// MIDI song of eight-note chords as well. One iteration mixes one second: its time is ms per second.
void MixScene(benchmark::State& state, bool midi, bool pitched) {
  KitSoundSetOffline(true);
  DxSoundDeleteAll();
  DxSoundSetCreateMode(0);
  const int se = DxSoundLoad(SeWav().data(), static_cast<int>(SeWav().size()), 32, -1);
  DxSoundSetCreateMode(2);
  const auto& ogg = OggOfSeconds(20);
  const int bgm = DxSoundLoad(ogg.data(), static_cast<int>(ogg.size()), 1, -1);
  const int bgs = DxSoundLoad(ogg.data(), static_cast<int>(ogg.size()), 1, -1);
  DxSoundPlay(bgm, 3, 1);
  DxSoundPlay(bgs, 3, 1);
  DxSoundSetLoopPointSamples(0, se);
  if (pitched) DxSoundSetFrequency(50000, se);
  if (midi) {
    KitMidiLoadSoundFont();
    KitMidiWaitReady();
    std::vector<uint8_t> song = SmfSong();
    GGS4AddListFromMemory(song.data(), static_cast<int>(song.size()), 1, 1);
    GGS4Play(1, 1, 0, 0, 0);
  }
  for (int i = 0; i < 32; ++i) DxSoundPlay(se, 3, 1);
  std::vector<float> out(2 * 1024);
  for (auto _ : state) {
    for (int block = 0; block < 47; ++block) KitSoundRender(out.data(), 1024);  // about one second
    benchmark::DoNotOptimize(out.data());
  }
  if (midi) GGS4Stop();
  DxSoundDeleteAll();
}

void BM_Mix32SeBgmBgs(benchmark::State& state) { MixScene(state, false, false); }
void BM_Mix32PitchedSeBgmBgs(benchmark::State& state) { MixScene(state, false, true); }
void BM_Mix32SeBgmBgsMidi(benchmark::State& state) { MixScene(state, true, false); }

// Game_Sound::Play of an unloaded three-minute Ogg row until the first 4,096 frames are mixed.
void BM_BgmStart(benchmark::State& state) {
  KitSoundSetOffline(true);
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / "pyrel-bench-sound";
  fs::create_directories(folder);
  const auto& ogg = OggOfSeconds(180);
  std::ofstream(folder / "long.ogg", std::ios::binary).write(reinterpret_cast<const char*>(ogg.data()),
                                                             static_cast<std::streamsize>(ogg.size()));
  dataPath = dataFolder = folder.string() + "/";
  systemDatabase = Game_Database();
  systemDatabase.kind = 2;
  systemDatabase.ResizeTypeCount(4);
  DbTypeContent& t = systemDatabase.types[1];
  t.itemCodes = {2000, 1000, 1001, 1002};
  DbDataRow row;
  row.numbers = {0, 0, 0};
  row.strings = {"long.ogg"};
  t.rows.assign(11, row);
  runtimeState = RuntimeState();
  InitSoundSlots();
  std::vector<float> out(2 * 4096);
  for (auto _ : state) {
    gameSound = Game_Sound();
    gameSystem = Game_System();
    gameSound.ResizeTables();
    gameSound.Play(0, 0, 0, 0, -1);
    gameSound.Update();
    KitSoundRender(out.data(), 4096);
    benchmark::DoNotOptimize(out.data());
    state.PauseTiming();
    gameSound.ReleaseSounds(true);
    state.ResumeTiming();
  }
  state.counters["file_MB"] = static_cast<double>(ogg.size()) / 1e6;
  fs::remove_all(folder);
}

// A sound effect's first load (decoded and resampled once) and its reload (a lookup of the decoded
// data by the file image, as after the manager released it).
void BM_SeLoad(benchmark::State& state) {
  KitSoundSetOffline(true);
  DxSoundSetCreateMode(0);
  const auto& ogg = OggOfSeconds(2);
  int round = 0;
  for (auto _ : state) {
    // A changed last byte makes each image new to the cache.
    std::vector<uint8_t> image = ogg;
    image.push_back(static_cast<uint8_t>(round++));
    int h = DxSoundLoad(image.data(), static_cast<int>(image.size()), 3, -1);
    benchmark::DoNotOptimize(h);
    DxSoundDelete(h);
  }
}

void BM_SeReload(benchmark::State& state) {
  KitSoundSetOffline(true);
  DxSoundSetCreateMode(0);
  const auto& ogg = OggOfSeconds(2);
  DxSoundDelete(DxSoundLoad(ogg.data(), static_cast<int>(ogg.size()), 3, -1));
  for (auto _ : state) {
    int h = DxSoundLoad(ogg.data(), static_cast<int>(ogg.size()), 3, -1);
    benchmark::DoNotOptimize(h);
    DxSoundDelete(h);
  }
}

// The soundfont load (on its worker thread) until the synthesizer is ready, once per run; with the
// synthesizer's dynamic sample loading (the kit's way: preset headers only), or whole when
// PYREL_MIDI_WHOLE is set (compare the peak memory of the two runs).
void BM_MidiLoadSoundFont(benchmark::State& state) {
  if (std::getenv("PYREL_MIDI_WHOLE") != nullptr) KitMidiSetDynamicLoading(false);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    KitMidiLoadSoundFont();
    KitMidiWaitReady();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

// The first song of a run: from its play, with the soundfont not yet read, until its first 1,024
// frames are mixed (an offline render waits for the soundfont and the song's presets, as the device
// waits to start the song). Run it alone (--benchmark_filter=MidiFirstSong): another MIDI bench
// before it reads the soundfont first.
void BM_MidiFirstSongStart(benchmark::State& state) {
  KitSoundSetOffline(true);
  KitMidiLoadSoundFont();
  std::vector<uint8_t> song = SmfSong();
  GGS4AddListFromMemory(song.data(), static_cast<int>(song.size()), 1, 1);
  std::vector<float> out(2 * 1024);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    GGS4Play(1, 1, 0, 0, 0);
    KitSoundRender(out.data(), 1024);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  GGS4Stop();
}

// A MIDI song's start until its first 4,096 frames are mixed.
void BM_MidiStart(benchmark::State& state) {
  KitSoundSetOffline(true);
  KitMidiLoadSoundFont();
  KitMidiWaitReady();
  std::vector<uint8_t> song = SmfSong();
  GGS4AddListFromMemory(song.data(), static_cast<int>(song.size()), 1, 1);
  std::vector<float> out(2 * 4096);
  for (auto _ : state) {
    GGS4Play(1, 1, 0, 0, 0);
    KitSoundRender(out.data(), 4096);
    benchmark::DoNotOptimize(out.data());
  }
  GGS4Stop();
}

// A song of the instruments of the demo's waltz: strings, a music box and a drum, each from its
// first tick.
const std::vector<uint8_t> WaltzLikeSong() {
  std::vector<uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0x08, 0x52, 0xAF, 0x00, 0xC0, 48, 0x00, 0xC1, 10};
  for (int n = 0; n < 24; ++n) {
    track.insert(track.end(), {0x00, 0x90, 57, 60, 0x00, 0x91, 76, 80, 0x00, 0x99, 42, 40});
    track.insert(track.end(), {0x83, 0x60, 0x80, 57, 0, 0x00, 0x81, 76, 0, 0x00, 0x89, 42, 0});
  }
  return SmfOfTrack(track);
}

// Songs of other instruments in turn (the waltz's strings, music box and drum; a piano): from each play
// until the song's first sample that is not silent is mixed. The loader reads the presets a song
// needs that the one before did not hold; the time is per start.
void BM_MidiSongSwitch(benchmark::State& state) {
  KitSoundSetOffline(true);
  KitMidiLoadSoundFont();
  KitMidiWaitReady();
  std::vector<uint8_t> waltz = WaltzLikeSong();
  std::vector<uint8_t> piano = SmfSong();
  GGS4AddListFromMemory(waltz.data(), static_cast<int>(waltz.size()), 1, 1);
  GGS4AddListFromMemory(piano.data(), static_cast<int>(piano.size()), 1, 2);
  std::vector<float> out(2 * 64);
  int id = 1;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    GGS4Play(1, id, 0, 0, 0);
    bool sounds = false;
    for (int block = 0; block < 750 && !sounds; ++block) {  // up to one second
      std::fill(out.begin(), out.end(), 0.0f);
      KitSoundRender(out.data(), 64);
      for (float v : out) sounds = sounds || v != 0.0f;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!sounds) state.SkipWithError("the song stayed silent");
    id = 3 - id;
  }
  GGS4Stop();
}

// The device's render while the loader reads the presets of the next song: a song plays on renders of
// 512 frames paced as the device asks for them (every 10.7 ms) while the loader reads the ten presets
// of the next song (the drum kit among them), none read before; the time is the longest render until
// the next song is under way, which must stay well below 10.7 ms. Run it alone
// (--benchmark_filter=MidiDeviceRender): presets another bench has read before come quicker.
void BM_MidiDeviceRenderWhileLoading(benchmark::State& state) {
  KitSoundSetOffline(false);
  KitMidiLoadSoundFont();
  KitMidiWaitReady();
  // Short notes one after the other (every 10 ticks): the playing song sends the synthesizer an event
  // in nearly every render.
  auto notes = [](const std::vector<int>& programs) {
    std::vector<uint8_t> track;
    const int channels = static_cast<int>(programs.size());
    for (int c = 0; c < channels; ++c) track.insert(track.end(), {0x00, static_cast<uint8_t>(0xC0 | c), static_cast<uint8_t>(programs[c])});
    for (int n = 0; n < 400; ++n) {
      const uint8_t channel = static_cast<uint8_t>(n % channels), key = static_cast<uint8_t>(60 + n % 12);
      track.insert(track.end(), {0x00, static_cast<uint8_t>(0x90 | channel), key, 100, 0x0A, static_cast<uint8_t>(0x80 | channel), key, 0});
    }
    return SmfOfTrack(track);
  };
  std::vector<uint8_t> piano = notes({0});
  std::vector<uint8_t> band = notes({48, 10, 19, 40, 56, 73, 24, 33, 11, 66});  // the drum channel's 66: the standard kit
  GGS4AddListFromMemory(piano.data(), static_cast<int>(piano.size()), 1, 1);
  GGS4AddListFromMemory(band.data(), static_cast<int>(band.size()), 1, 2);
  std::vector<float> out(2 * 512);
  auto deviceRenders = [&](int calls, bool untilStarted) {
    double longest = 0;
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
      const auto start = std::chrono::steady_clock::now();
      KitSoundRender(out.data(), 512);
      longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      int32_t status[5] = {};
      GGS4GetPlayerStatus(status, sizeof(status));
      if (untilStarted && status[3] > 0) break;
      next += std::chrono::microseconds(10667);
      std::this_thread::sleep_until(next);
    }
    return longest;
  };
  GGS4Play(1, 1, 0, 0, 0);
  deviceRenders(50, false);
  for (auto _ : state) {
    GGS4Play(1, 2, 0, 0, 0);
    state.SetIterationTime(deviceRenders(100, true));
  }
  GGS4Stop();
  KitSoundSetOffline(true);
}

// One frame of a sound-effect queue of N entries: N / 2 stop entries far from due, then N / 2 untagged
// plays of one loaded sound that have finished, then one more of it not yet due (so nothing is
// released). The finished half leaves the queue; each leaving entry asks whether its sound is still
// queued. Beside it the erase per entry and the search of the queue per release the queue had before.
void SeQueueFrame(benchmark::State& state, bool reference) {
  KitSoundSetOffline(true);
  DxSoundDeleteAll();
  DxSoundSetCreateMode(0);
  const int se = DxSoundLoad(SeWav().data(), static_cast<int>(SeWav().size()), 32, -1);
  const size_t half = static_cast<size_t>(state.range(0)) / 2;
  gameSound = Game_Sound();
  for (auto _ : state) {
    gameSound.seHandles.assign(half, -1);
    gameSound.seDelays.assign(half, 1000000);
    gameSound.seTags.assign(half, 5);
    gameSound.seHandles.resize(2 * half, se);
    gameSound.seDelays.resize(2 * half, -1);
    gameSound.seTags.resize(2 * half, 0);
    gameSound.seHandles.push_back(se);
    gameSound.seDelays.push_back(1000000);
    gameSound.seTags.push_back(0);
    if (reference) ReferenceUpdateSe(gameSound, 1);
    else gameSound.UpdateSe(1);
    benchmark::DoNotOptimize(gameSound.seHandles.data());
  }
  if (gameSound.seHandles.size() != half + 1) state.SkipWithError("the finished entries did not leave");
  state.SetComplexityN(state.range(0));
  gameSound = Game_Sound();
  DxSoundDeleteAll();
}
void BM_SeQueueFrame(benchmark::State& state) { SeQueueFrame(state, false); }
void BM_SeQueueFrameErasePerEntry(benchmark::State& state) { SeQueueFrame(state, true); }

// The song list's read of a MIDI file whose 16 channels each select N / 128 banks and all 128 programs:
// the song's list of presets to pin has N entries, each asked for by every channel that can select it.
void BM_MidiSongOfManyPresets(benchmark::State& state) {
  const int banks = static_cast<int>(state.range(0) / 128);
  std::vector<uint8_t> track;
  for (int c = 0; c < 16; ++c) {
    for (int b = 0; b < banks; ++b)
      track.insert(track.end(), {0x00, static_cast<uint8_t>(0xB0 | c), 0x00, static_cast<uint8_t>(b)});
    for (int p = 0; p < 128; ++p) track.insert(track.end(), {0x00, static_cast<uint8_t>(0xC0 | c), static_cast<uint8_t>(p)});
  }
  track.insert(track.end(), {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0});
  const std::vector<uint8_t> smf = SmfOfTrack(track);
  for (auto _ : state) {
    if (GGS4AddListFromMemory(smf.data(), static_cast<int>(smf.size()), 1, 77) != 0) state.SkipWithError("not read");
  }
  GGS4DeleteListItem(77);
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_Mix32SeBgmBgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix32PitchedSeBgmBgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix32SeBgmBgsMidi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BgmStart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeReload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MidiLoadSoundFont)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MidiFirstSongStart)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MidiStart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MidiSongSwitch)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MidiDeviceRenderWhileLoading)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeQueueFrame)->RangeMultiplier(4)->Range(1 << 12, 1 << 18)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeQueueFrameErasePerEntry)->RangeMultiplier(4)->Range(1 << 12, 1 << 16)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MidiSongOfManyPresets)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Complexity()->Unit(benchmark::kMillisecond);
