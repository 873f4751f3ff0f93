// Command 140, Sound, and command 141, SynthesizedVoice.
#include "catalogue/message_catalogue.h"
#include "core/error_report.h"
#include "events/interpreter/command_args.h"
#include "events/interpreter/event_location.h"
#include "events/interpreter/game_event_runner.h"
#include "map/game_map.h"
#include "media/sound/game_sound.h"
#include "text/encoded_text.h"
#include "text/special_codes.h"

// Splits the sound command's word into an operation, a kind and a source for the sound number,
// then makes the matching calls on gameSound. The number comes from the word, from a value, or
// from PlayFile, which gets a named file before the operation is carried out. The voice command
// only reports an error, and both return false on every path.
bool Game_EventRunner::CommandSound() {
  const EventCommand& c = *currentCommand;
  const int word = Arg(c, 1);
  const int operation = word & 15;
  const int kind = (word >> 4) & 15;
  const int source = (word >> 24) & 15;
  int n = -1;
  // Word 0x510 is operation 0, kind 1, number 5.
  if (source == 0) n = (word >> 8) & 0xFFFF;
  if (source == 1) n = GetNumber(Arg(c, 3));
  const int pos = c.args.size() >= 5 ? GetNumber(Arg(c, 4)) : 0;
  if (source == 1 && operation == 2 && n == -1) return false;
  if (source == 2) {
    std::string file = EncodedToTextCodes(
        ExpandTextCodes(ArgString(c, 0), eventId, commonId, gameMap.mapId, true, false, nullptr, nullptr, false));
    // A stored 0 stands for 100, for the volume and the frequency alike.
    int volume = Arg(c, 5) == 0 ? 100 : Arg(c, 5);
    int frequency = Arg(c, 6) == 0 ? 100 : Arg(c, 6);
    int start = kind == 0 || kind == 1 ? Arg(c, 7) : 0;
    n = gameSound.PlayFile(kind, Arg(c, 2), start, volume, frequency, pos, file);
    if (n == -10) return false;
  }
  switch (operation) {
    case 0:
      // -2 skips playing and loading, but releasing does not test for it.
      if (n != -2) {
        int extra = kind == 2 && c.args.size() >= 8 ? GetNumber(Arg(c, 7)) : 0;
        gameSound.Play(kind, n, Arg(c, 2), pos, extra);
      }
      break;
    case 1:
      if (n != -2) gameSound.Load(kind, n);
      break;
    case 2: gameSound.Release(kind, n); break;
    case 3: gameSound.ReleaseSounds(false); break;
    default: break;
  }
  return false;
}

// The synthesized voice is gone: the command only says so.
bool Game_EventRunner::CommandSynthesizedVoice() {
  EventErrorReport(MessageTranslate("【合成音声】＜エラー＞ YARB RPGエディターVer2.00より、合成音声機能は使用できなくなりました。"),
                   MessageTranslate("この処理は実行されません。"), ErrorLocationText());
  return false;
}
