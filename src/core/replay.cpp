#include "core/replay.h"

#include "catalogue/message_catalogue.h"
#include "catalogue/message_format.h"
#include "core/error_report.h"
#include "core/game_random.h"


ReplayRecorder replayRecorder;
int replayPlaying = 0;
int replayEnded = 0;

namespace {
// The error report polls input while it waits for the confirm key, and during playback the poll
// plays the next frame: a report raised from inside the playback must not play (or report) again.
bool replayReporting = false;

void ReplayReport(const std::string& line) {
  replayReporting = true;
  EventErrorReport(line, "", "");
  replayReporting = false;
}
}  // namespace

bool ReplayIsReporting() { return replayReporting; }

ReplayRecorder::ReplayRecorder() { AppendSeedMarker(GameRandom(1, 0)); }

void ReplayRecorder::FlushRun() {
  if (runLength != 0) {
    entries.push_back(static_cast<uint8_t>(runLength));
    values.push_back(lastKeys);
  }
  runLength = 0;
  lastKeys = 0;
}

void ReplayRecorder::AppendSeedMarker(int seed) {
  FlushRun();
  entries.push_back(kSeedMarker);
  values.push_back(seed);
}

void RecordReplayFrame(bool up, bool down, bool left, bool right, bool confirm, bool cancel, bool sub,
                       bool fourth) {
  ReplayRecorder& r = replayRecorder;
  const uint8_t k = static_cast<uint8_t>(up | down << 1 | left << 2 | right << 3 | confirm << 4 | cancel << 5 |
                                         sub << 6 | fourth << 7);
  if (k == r.lastKeys) {
    r.runLength += 1;
    if (r.runLength >= ReplayRecorder::kMaxRun) {
      r.entries.push_back(ReplayRecorder::kMaxRun);
      r.values.push_back(r.lastKeys);
      r.runLength = 0;
    }
    return;
  }
  if (r.runLength != 0) {
    r.entries.push_back(static_cast<uint8_t>(r.runLength));
    r.values.push_back(r.lastKeys);
  }
  r.lastKeys = k;
  r.runLength = 1;
}

void PlayReplayFrame(bool& up, bool& down, bool& left, bool& right, bool& confirm, bool& cancel, bool& sub,
                     bool& fourth) {
  up = down = left = right = confirm = cancel = sub = fourth = false;
  if (replayReporting) return;
  ReplayRecorder& r = replayRecorder;
  const int count = static_cast<int>(r.entries.size() < r.values.size() ? r.entries.size() : r.values.size());
  if (r.playIndex < 0) r.playIndex = 0;
  while (r.playIndex < count) {
    const int i = r.playIndex;
    const uint8_t entry = r.entries[i];
    if (entry == ReplayRecorder::kSeedMarker || entry == 0) {
      r.playIndex += 1;
      continue;
    }
    if (entry == ReplayRecorder::kSeedCheck) {
      // Moved past before the report, so each check is shown once even if the report's wait polls.
      r.playIndex += 1;
      const int current = GameRandom(1, 0);
      if (i >= 10 && r.values[i] != current) {
        ReplayReport(MessageFormat(MessageTranslate("乱数シードが違います 保存=%d 現在=%d"), r.values[i], current));
      }
      continue;
    }
    if (entry > ReplayRecorder::kMaxRun) {  // not a run and not a marker: damaged log, pass over it
      r.playIndex += 1;
      continue;
    }
    const int v = r.values[i];
    if (v != 0) {
      up = v & 1;
      down = v & 2;
      left = v & 4;
      right = v & 8;
      confirm = v & 16;
      cancel = v & 32;
      sub = v & 64;
      fourth = v & 128;
    }
    r.entries[i] = static_cast<uint8_t>(entry - 1);
    r.playedFrames += 1;
    return;
  }
  if (replayEnded) return;  // the end is reported once
  replayEnded = 1;
  r.playedFrames += 1;
  ReplayReport(MessageTranslate("リプレイデータが終了しました"));
}
