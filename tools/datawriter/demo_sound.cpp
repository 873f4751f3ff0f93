#include "datawriter/demo_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "datawriter/demo_events.h"
#include "datawriter/demo_png.h"
#include "platform/sound/kit_sound.h"

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

bool Save(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!bytes.empty() && out.good()) return true;
  if (error != nullptr) *error = "cannot write " + path;
  return false;
}

double NoteHz(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

// A soft plucked tone added into stereo samples: a few harmonics under a decaying envelope.
void Pluck(std::vector<float>& stereo, double at, double seconds, int key, double gain, double pan) {
  const double hz = NoteHz(key);
  const int first = static_cast<int>(at * kRate);
  const int count = static_cast<int>(seconds * kRate);
  for (int i = 0; i < count; ++i) {
    const size_t frame = static_cast<size_t>(first + i);
    if (2 * frame + 1 >= stereo.size()) break;
    const double t = static_cast<double>(i) / kRate;
    const double env = std::min(1.0, t * 200.0) * std::exp(-3.0 * t);
    const double v = gain * env *
                     (std::sin(2 * kPi * hz * t) + 0.35 * std::sin(4 * kPi * hz * t) + 0.12 * std::sin(6 * kPi * hz * t));
    stereo[2 * frame] += static_cast<float>(v * (1.0 - pan));
    stereo[2 * frame + 1] += static_cast<float>(v * pan);
  }
}

// A one-bar intro, then eight bars of melody over a bass line that loop seamlessly: the loop tags
// send the play from the end back to the start of the first bar after the intro.
std::vector<uint8_t> Melody() {
  const double beat = 0.5;  // 120 bpm
  const int bars = 9;
  std::vector<float> s(static_cast<size_t>(bars * 4 * beat * kRate) * 2, 0.0f);
  const int intro[] = {60, 64, 67, 72};
  for (int i = 0; i < 4; ++i) Pluck(s, i * beat, 1.2, intro[i], 0.16, 0.5);
  const int tune[32] = {72, 74, 76, 79, 76, 74, 72, 67, 69, 72, 74, 72, 69, 67, 64, 67,
                        72, 74, 76, 79, 81, 79, 76, 74, 72, 76, 74, 71, 72, 67, 72, 72};
  const int bass[8] = {48, 45, 41, 43, 48, 45, 41, 43};
  for (int n = 0; n < 32; ++n) Pluck(s, (4 + n) * beat, 0.9, tune[n], 0.18, 0.35);
  for (int b = 0; b < 8; ++b) {
    Pluck(s, (4 + 4 * b) * beat, 1.9, bass[b], 0.2, 0.65);
    Pluck(s, (6 + 4 * b) * beat, 1.9, bass[b] + 7, 0.12, 0.65);
  }
  const int loopStart = static_cast<int>(4 * beat * kRate);
  const int loopLength = static_cast<int>(32 * beat * kRate);
  const std::string tags = "LOOPSTART=" + std::to_string(loopStart) + " LOOPLENGTH=" + std::to_string(loopLength);
  return KitSoundEncode("ogg", s, kRate, 2, tags);
}

// Rain: noise through a gentle low-pass with random drops, three seconds that loop.
std::vector<uint8_t> Rain() {
  const int frames = 3 * kRate;
  std::vector<float> s(static_cast<size_t>(frames) * 2);
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  double l = 0, r = 0;
  for (int i = 0; i < frames; ++i) {
    l += 0.25 * (noise(rng) - l);
    r += 0.25 * (noise(rng) - r);
    double drop = (rng() % 3000 == 0) ? 0.5 : 0.0;
    s[2 * static_cast<size_t>(i)] = static_cast<float>(0.25 * l + drop * noise(rng));
    s[2 * static_cast<size_t>(i) + 1] = static_cast<float>(0.25 * r + drop * noise(rng));
  }
  return KitSoundEncode("ogg", s, kRate, 2);
}

// A short two-note chime (confirm) and a tick (cursor).
std::vector<uint8_t> Chime() {
  std::vector<float> s(static_cast<size_t>(kRate * 0.4) * 2, 0.0f);
  Pluck(s, 0.0, 0.4, 84, 0.3, 0.5);
  Pluck(s, 0.08, 0.32, 91, 0.25, 0.5);
  return KitSoundEncode("wav", s, kRate, 2);
}

std::vector<uint8_t> Tick() {
  std::vector<float> s(static_cast<size_t>(kRate * 0.06) * 2, 0.0f);
  Pluck(s, 0.0, 0.06, 96, 0.25, 0.5);
  return KitSoundEncode("wav", s, kRate, 2);
}

void VarLen(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t bytes[4];
  int n = 0;
  do {
    bytes[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v != 0 && n < 4);
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(bytes[i] | (i > 0 ? 0x80 : 0)));
}

// A small waltz for General MIDI: strings on channel 1, a music box on channel 2, a light drum.
std::vector<uint8_t> Waltz() {
  struct Event {
    uint32_t tick;
    std::vector<uint8_t> bytes;
  };
  std::vector<Event> events;
  const uint32_t q = 480;
  events.push_back({0, {0xFF, 0x51, 0x03, 0x08, 0x52, 0xAF}});  // 110 bpm
  events.push_back({0, {0xC0, 48}});                             // strings
  events.push_back({0, {0xC1, 10}});                             // music box
  const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {55, 59, 62}, {52, 55, 59}};
  const int tune[12] = {76, 72, 69, 77, 72, 69, 79, 74, 71, 76, 71, 68};
  for (int bar = 0; bar < 8; ++bar) {
    const uint32_t start = static_cast<uint32_t>(bar) * 3 * q;
    for (int k : chords[bar % 4]) {
      events.push_back({start, {0x90, static_cast<uint8_t>(k), 60}});
      events.push_back({start + 3 * q - 10, {0x80, static_cast<uint8_t>(k), 0}});
    }
    for (int beat = 0; beat < 3; ++beat) {
      const int key = tune[(bar % 4) * 3 + beat] + (bar >= 4 ? 12 : 0);
      events.push_back({start + beat * q, {0x91, static_cast<uint8_t>(key), 80}});
      events.push_back({start + beat * q + q - 20, {0x81, static_cast<uint8_t>(key), 0}});
    }
    events.push_back({start, {0x99, 42, 40}});
    events.push_back({start + 60, {0x89, 42, 0}});
  }
  events.push_back({24 * q, {0xFF, 0x2F, 0x00}});
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.tick < b.tick; });
  std::vector<uint8_t> track;
  uint32_t at = 0;
  for (const Event& e : events) {
    VarLen(track, e.tick - at);
    at = e.tick;
    track.insert(track.end(), e.bytes.begin(), e.bytes.end());
  }
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, q >> 8, q & 0xFF, 'M', 'T', 'r', 'k'};
  const uint32_t len = static_cast<uint32_t>(track.size());
  out.insert(out.end(), {static_cast<uint8_t>(len >> 24), static_cast<uint8_t>(len >> 16), static_cast<uint8_t>(len >> 8),
                         static_cast<uint8_t>(len)});
  out.insert(out.end(), track.begin(), track.end());
  return out;
}

// A music box in every cell of a 3 x 4 sheet of 32 x 32: a wooden cabinet with a record on top and a
// brass horn, and a note that rises from column to column as the box steps through its patterns.
// The note is yellow in the rows of the melody and pink in the top row, the waltz's.
uint32_t MusicBoxPixel(int x, int y) {
  const int cx = x % 32, cy = y % 32, column = x / 32, row = y / 32;
  // The note: a head, a stem and a flag, higher in each column.
  const int noteTop = 9 - 3 * column;
  const int hx = cx - 24, hy = cy - (noteTop + 6);
  const bool head = hx * hx + 2 * hy * hy <= 4;
  const bool stem = cx == 26 && cy >= noteTop && cy <= noteTop + 6;
  const bool flag = cy - noteTop == cx - 26 && cx >= 27 && cx <= 29;
  if (head || stem || flag) return row == 3 ? 0xFFFF80C0u : 0xFFFFE060u;
  // The horn: a bell opening up to the left, on a neck that comes down to the record.
  const int bx = cx - 10, by = cy - 8;
  const int bell = bx * bx + by * by;
  if (bell <= 9) return 0xFF5A3A10u;   // the dark mouth
  if (bell <= 42) return bell <= 20 ? 0xFFB08020u : 0xFFE8C050u;
  const int along = cx - 13;  // the neck, from (13, 12) down to (18, 17)
  if (along >= 0 && along <= 5 && std::abs(cy - 12 - along) <= 1) return 0xFFD0A038u;
  // The record on the cabinet's lid, then the cabinet with a lighter rim and a knob.
  if (cy >= 17 && cy <= 18 && cx >= 9 && cx <= 22) return 0xFF202020u;
  if (cy >= 19 && cy <= 30 && cx >= 6 && cx <= 25) {
    if (cy == 19 || cx == 6 || cx == 25 || cy == 30) return 0xFF4A2A10u;
    if (cy >= 24 && cy <= 25 && cx >= 19 && cx <= 20) return 0xFFE8C050u;
    return cy <= 21 ? 0xFFA8743Cu : 0xFF7A4A22u;
  }
  return 0;
}

EventCommand Command(std::vector<int32_t> args) {
  EventCommand c;
  c.args = std::move(args);
  return c;
}

// One sound type: the file, volume, frequency and loop items, the given rows and 10 spare rows for
// sounds named by file.
void SoundType(Game_Database& db, int type, const std::string& name,
               const std::vector<std::pair<std::string, int>>& rows) {
  DbTypeContent content;
  DbTypeDef def;
  content.itemCodes = {2000, 1000, 1001, 1002};
  def.typeName = name;
  def.itemNames = {"File", "Volume", "Frequency", "Loop"};
  def.itemDefaults = {0, 0, 0, 0};
  def.itemTexts.assign(4, std::string());
  def.itemTextLists.assign(4, {});
  def.itemNumberLists.assign(4, {});
  content.rows.clear();
  def.dataNames.clear();
  for (const auto& [file, volume] : rows) {
    DbDataRow row;
    row.strings = {file};
    row.numbers = {volume, 0, 0};
    content.rows.push_back(row);
    def.dataNames.push_back(file);
  }
  for (int i = 0; i < 10; ++i) {
    DbDataRow row;
    row.strings = {""};
    row.numbers = {0, 0, 0};
    content.rows.push_back(row);
    def.dataNames.emplace_back();
  }
  db.types[static_cast<size_t>(type)] = content;
  db.definitions[static_cast<size_t>(type)] = def;
}

}  // namespace

bool DemoSoundAdd(const std::string& dataFolder, std::vector<Game_CommonEvent>& events, std::string* error) {
  if (!Save(dataFolder + "BGM/melody.ogg", Melody(), error)) return false;
  if (!Save(dataFolder + "BGM/waltz.mid", Waltz(), error)) return false;
  if (!Save(dataFolder + "BGS/rain.ogg", Rain(), error)) return false;
  if (!Save(dataFolder + "SE/chime.wav", Chime(), error)) return false;
  if (!Save(dataFolder + "SE/tick.wav", Tick(), error)) return false;

  constexpr int kStarted = 2000003;
  // Music and rain start once: the melody fades in over a second, the rain over two.
  Game_CommonEvent start;
  start.id = static_cast<int>(events.size());
  start.name = "Sound start";
  start.startByte = 0x21;  // auto start while variable 2,000,003 equals 0
  start.conditionVariable = kStarted;
  start.conditionValue = 0;
  start.commands = {
      Command({140, 0 | 0 << 4 | 0 << 8, 60}),  // BGM 0
      Command({140, 0 | 1 << 4 | 0 << 8, 120}), // BGS 0
      // The day's tone: full daylight until the music box sets another.
      Command({121, kDemoDayToneVariable + 0, 100, 0, 0}),
      Command({121, kDemoDayToneVariable + 1, 100, 0, 0}),
      Command({121, kDemoDayToneVariable + 2, 100, 0, 0}),
      Command({121, kStarted, 1, 0, 0}),
      EventCommand(),
  };
  events.push_back(start);
  return true;
}

void DemoSoundTypes(Game_Database& systemDb) {
  SoundType(systemDb, 1, "BGM", {{"BGM/melody.ogg", 0}, {"BGM/waltz.mid", 90}});
  SoundType(systemDb, 2, "BGS", {{"BGS/rain.ogg", 35}});
  SoundType(systemDb, 3, "SE", {{"SE/chime.wav", 80}, {"SE/tick.wav", 60}});
}

bool DemoSoundAddMusicBox(const std::string& dataFolder, MapFileRecord& map, std::string* error) {
  if (!DemoSaveImage(dataFolder + "CharaChip/musicbox.png", 96, 128, &MusicBoxPixel, error)) return false;
  constexpr int kSong = 2000012;
  constexpr int kRed = kDemoDayToneVariable, kGreen = kDemoDayToneVariable + 1, kBlue = kDemoDayToneVariable + 2;
  MapEventDef box = DemoPerson(map, "Music box", kDemoMusicBoxX, kDemoMusicBoxY, "CharaChip/musicbox.png", 2);
  EventPage& melody = box.pages[0];
  melody.route.optionFlags = 0x01 | 0x04;  // steps through its patterns while it stands; never turns
  // Spoken to, it chimes, flashes and cross-fades between the melody and the MIDI waltz; the waltz
  // plays at dusk.
  melody.commands = {
      Command({140, 0 | 2 << 4 | 0 << 8, 0}),      // SE 0, the chime
      Command({121, kSong, 1, kSong, 1 << 12}),    // song = 1 - song
      Command({140, 0 | 0 << 4 | 1 << 24, 90, kSong}),  // BGM by the variable, 90 frames of cross-fade
      Command({140, 0 | 2 << 4 | 1 << 8, 12}),     // SE 1, a tick after the chime
      Command({151, 1 << 24 | 100 | 100 << 8 | 100 << 16, 20}),  // a white flash
      // The day's tone: a blue dusk of 60 % red and green with the waltz, full daylight without.
      Command({121, kRed, kSong, 40, 2 << 12}),    // red = song x 40
      Command({121, kRed, 100, kRed, 1 << 12}),    // red = 100 - red
      Command({121, kGreen, kRed, 0, 0}),
      Command({121, kBlue, 100, 0, 0}),
      Command({151, 0, 60, kRed, kGreen, kBlue}),  // the screen darkens to dusk (or back) over 60 frames
      Command({-1}),
  };
  // While the waltz plays, the second page shows the row with the pink note.
  box.pages.push_back(melody);
  EventPage& waltz = box.pages[1];
  waltz.direction = 8;
  waltz.conditions.ops[0] = 1 | 1 << 4;  // in use, ">="
  waltz.conditions.left[0] = kSong;
  waltz.conditions.right[0] = 1;
  box.pageCount = 2;
  map.events.push_back(box);
  return true;
}
