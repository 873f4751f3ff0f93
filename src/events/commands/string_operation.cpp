// Command 122: sets, appends, cuts, searches and replaces texts, reads and writes text files, lists
// folders, gives Base64 forms of files, answers keyword queries and opens the keyboard text entry.
// Texts are encoded texts: escapes (0x01, length, op, arguments) are always stepped over whole.
#include "events/commands/string_operation.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "catalogue/message_catalogue.h"
#include "data/common_event.h"
#include "data/game_basic_info.h"
#include "events/interpreter/command_args.h"
#include "events/store/game_system.h"
#include "events/interpreter/event_location.h"
#include "events/interpreter/event_text.h"
#include "events/interpreter/game_event_runner.h"
#include "events/store/game_variables.h"
#include "map/game_map.h"
#include "map/map_math.h"
#include "map/game_player.h"
#include "events/interpreter/preprocess.h"
#include "platform/files/kit_file.h"
#include "platform/fonts/kit_font.h"
#include "platform/system/kit_input.h"
#include "platform/files/kit_os.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/input.h"
#include "core/runtime_state.h"
#include "core/text_encoding.h"
#include "text/encoded_text.h"
#include "text/font_cache.h"
#include "text/special_codes.h"
#include "text/text_services.h"

StringEntryField stringEntryField;
int (*soundFileLengthMillis)(const std::string& path) = nullptr;

namespace {

const std::string kEncodedBackslash("\x01\x02\x01", 3);
constexpr int kScanEscape = 0x01, kScanBackspace = 0x0E, kScanEnter = 0x1C, kScanPadEnter = 0x9C;


std::string RemoveAll(std::string text, char c) {
  text.erase(std::remove(text.begin(), text.end(), c), text.end());
  return text;
}

// Every "\" of T becomes the encoded backslash, so that T compares with expanded texts.
std::string EncodeBackslashes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\') out += kEncodedBackslash;
    else out += c;
  }
  return out;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }
bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Byte length of the character or escape at pos; always at least 1 and never past the end. A
// negative escape length is passed on (the caller reports it).
int CharacterStep(const std::string& s, size_t pos) {
  if (static_cast<unsigned char>(s[pos]) == kEscapeByte && pos + 1 < s.size())
    return static_cast<signed char>(s[pos + 1]) + 1;
  return static_cast<int>(Utf8CharLength(s, pos));
}

bool DataIsUtf8() { return gameBasicInfo.IsUtf8() > 0; }
const char* GameLocale() { return localeNames[charSetIndex >= 0 && charSetIndex < 10 ? charSetIndex : 0]; }

void Report(const std::string& a, const std::string& b, const std::string& c) { EventErrorReport(a, b, c); }

void ReportOutsideFolder() {
  if (!testPlay) return;
  Report(MessageTranslate("[文字列操作] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
         MessageTranslate("エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"), ErrorLocationText());
}

}  // namespace

// ---- keyboard entry ----

namespace {

constexpr int kUtf8CharSet = 7;

// The field types with the kit's default font: the message size at the screen's scale, the family of
// font slot 4 (the keyboard-entry slot), the game's font weight, smoothed unless Game.dat asks for
// hard pixels.
void UseEntryFont() {
  const Game_System& s = gameSystem;
  const std::string& name = s.fontSlotDefault.empty() ? fontCache.defaultFontName : s.fontSlotDefault;
  DxFontSetDefaultSize(SaturateInt(int64_t{s.fontSize} * (screenScale > 0 ? screenScale : 1)));  // any size a game sets
  DxFontSetDefaultName(name.c_str(), kUtf8CharSet);
  DxFontSetDefaultThickness(s.fontWeight);
  DxFontSetDefaultType(gameBasicInfo.GetSettingByte(14) == 0 ? 2 : 0);
}

}  // namespace

int StringEntryOpen(int maxBytes, bool cancellable, const std::string& startText) {
  static int nextHandle = 1;
  StringEntryField& f = stringEntryField;
  f = StringEntryField();
  f.handle = nextHandle++;
  if (nextHandle <= 0) nextHandle = 1;
  f.maxBytes = maxBytes;
  f.cancellable = cancellable;
  DxKeyGetAll(f.keys);  // keys already held (the confirm key that led here) are no presses
  DxImeSetEnabled(1);
  KitTextInputTake();
  // The start text is cut at a character boundary when it is longer than the field.
  size_t end = 0;
  while (end < startText.size()) {
    const size_t n = Utf8CharLength(startText, end);
    if (end + n > static_cast<size_t>(maxBytes)) break;
    end += n;
  }
  f.text = startText.substr(0, end);
  return f.handle;
}

bool StringEntryPoll() {
  StringEntryField& f = stringEntryField;
  if (f.handle == 0) return false;
  unsigned char now[256] = {};
  DxKeyGetAll(now);
  auto pressed = [&](int scan) { return now[scan] && !f.keys[scan]; };
  const std::string typed = KitTextInputTake();
  for (size_t i = 0; i < typed.size();) {
    const size_t n = std::max<size_t>(1, Utf8CharLength(typed, i));
    const unsigned char c = static_cast<unsigned char>(typed[i]);
    if (c >= 0x20 && c != 0x7F && f.text.size() + n <= static_cast<size_t>(f.maxBytes) && f.state == 0)
      f.text.append(typed, i, n);
    i += n;
  }
  const bool escape = pressed(kScanEscape);
  if (f.state == 0) {
    if (pressed(kScanBackspace) && !f.text.empty()) {
      size_t last = 0;
      for (size_t i = 0; i < f.text.size(); i += std::max<size_t>(1, Utf8CharLength(f.text, i))) last = i;
      f.text.erase(last);
    }
    if (pressed(kScanEnter) || pressed(kScanPadEnter)) f.state = 1;
    else if (escape && f.cancellable) f.state = -1;
  }
  std::memcpy(f.keys, now, sizeof(now));
  return escape;
}

void StringEntryClose() {
  stringEntryField = StringEntryField();
  DxImeSetEnabled(0);
}

bool StringEntryFinish(Game_EventRunner& runner) {
  StringEntryPoll();
  // Escape as this frame's poll saw it, and an Enter injected by the automatic input.
  const bool escape = inputState.escPressed != 0;
  const bool injectedEnter = inputState.autoEnterLast != 0;
  // With cancelling allowed (or in old data) Escape ends the entry at once; an injected Enter too.
  const bool shortcut = (dataVersion <= 202 && escape) || (runner.stringInputFlag == 0 && escape) || injectedEnter;
  if (!shortcut && stringEntryField.handle == runner.keyInputHandle && stringEntryField.state == 0) return false;
  runtimeState.textEntryOpen = 0;
  const bool cancelled = escape || stringEntryField.state == -1 || stringEntryField.handle != runner.keyInputHandle;
  if (cancelled) {
    StringEntryClose();
    gameSystem.textInputState = -1;
    runner.SetString(runner.stringTarget, runner.stringValue);
    runner.keyInputHandle = 0;
    runner.stringInputFlag = 0;
    return true;
  }
  gameSystem.textInputState = 0;
  std::string text = RemoveAll(stringEntryField.text, '\x01');
  StringEntryClose();
  runner.stringValue = ReplaceAll(text, "\\", kEncodedBackslash);
  runner.SetString(runner.stringTarget, runner.stringValue);
  runner.keyInputHandle = 0;
  return true;
}

// ---- the command ----

namespace {

struct StringCommand {
  Game_EventRunner& runner;
  const EventCommand& c;
  int option;
  int kind;

  std::string Expand(const std::string& text) const {
    return EventExpandText(text, runner.eventId, runner.commonId, runner.mapId);
  }
  // The same; stopped says whether the bound on an expanded text's length stopped it (and reported).
  std::string Expand(const std::string& text, bool& stopped) const {
    return ExpandTextCodes(text, runner.eventId, runner.commonId, runner.mapId, false, false, nullptr, nullptr, false,
                           stopped);
  }

  // The rest of a cut goes back into the source variable (source kinds 1 and 2).
  void WriteBackLine(const std::string& rest) {
    if (kind == 1) runner.SetString(Arg(c, 3), rest);
    else if (kind == 2)
      runner.SetString(Game_Variables::IsNumberId(Arg(c, 3)) ? runner.GetNumber(Arg(c, 3)) : Arg(c, 3), rest);
  }
  void WriteBackCharacter(const std::string& rest) {
    if (kind == 1) runner.SetString(Arg(c, 3), rest);
    else if (kind == 2)
      runner.SetString(runner.GetString(Arg(c, 3)) == "<<ERROR>>" ? runner.GetNumber(Arg(c, 3)) : Arg(c, 3), rest);
  }

  int FileEncodingOption() const {
    if (c.args.size() < 5) return 0;
    const int m = Arg(c, 4);
    return (m == 0 || m == 2) ? m : 1;
  }

  // false: the command ends without storing.
  bool ReadFile(std::string& S) {
    S = EncodedToTextCodes(S);
    if (S.empty()) {
      S = "<NoFile>";
      return true;
    }
    if (!GamePathAllowed(S)) {
      ReportOutsideFolder();
      return false;
    }
    const std::string path = GameFolderPath(S);
    const int handle = DxFileOpen(path.c_str());
    if (handle <= 0) {
      S = "<NoFile>";
      return true;
    }
    const int64_t size = std::max<int64_t>(0, DxFileGetSize(path.c_str()));
    std::string buffer(static_cast<size_t>(size), '\0');
    int64_t got = 0;
    while (got < size) {
      const int64_t n = DxFileRead(buffer.data() + got, size - got, handle);
      if (n <= 0) break;
      got += n;
    }
    DxFileClose(handle);
    buffer.resize(static_cast<size_t>(got));
    const size_t zero = buffer.find('\0');
    if (zero != std::string::npos) buffer.resize(zero);
    const int m = FileEncodingOption();
    const bool bom = StartsWith(buffer, "\xEF\xBB\xBF");
    if (!DataIsUtf8() || (!bom && m == 2) || (m == 0 && !IsValidUtf8(buffer.c_str())))
      buffer = CodePageToUtf8(GameLocale(), buffer.c_str());
    if (StartsWith(buffer, "\xEF\xBB\xBF")) buffer.erase(0, 3);
    S = buffer;
    return true;
  }

  void WriteFile(const std::string& S, const std::string& T) {
    if (testPlay && S.empty()) {
      Report(MessageTranslate("[文字列操作] テスト専用エラー:書き込み先が空欄です。ファイル出力しませんでした。"), ErrorLocationText(),
             "");
      return;
    }
    if (S.find(':') != std::string::npos || S.find("..") != std::string::npos) {
      ReportOutsideFolder();
      return;
    }
    const std::string P = EncodedToTextCodes(S);
    if (!GamePathAllowed(P)) {
      Report(MessageTranslate("エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"), S, ErrorLocationText());
      return;
    }
    // The folders come before the BasicData test: a refused write leaves its folders behind as
    // every other write does, and games may look for them afterwards.
    CreatePathFolders(P, GameFolderPath(""));
    const std::string upper = Upper(P);
    if ((upper.find("BASICDATA\\") != std::string::npos || upper.find("BASICDATA/") != std::string::npos) &&
        (upper.find(".DAT") != std::string::npos || upper.find(".PROJECT") != std::string::npos)) {
      Report(MessageTranslate("【文字列操作】Basicdataと名の付くフォルダ内に.datや.projectファイルを出力することはできません。"), P,
             ErrorLocationText());
      return;
    }
    std::string content = EncodedToTextCodes(T);
    if (!DataIsUtf8()) content = WideToCodePage(GameLocale(), Utf8ToWide(content.c_str()));
    if (Arg(c, 4) == 1 && !StartsWith(content, "\xEF\xBB\xBF")) content = "\xEF\xBB\xBF" + content;
    // Written as a text file: every "\n" becomes CR LF.
    std::string data;
    data.reserve(content.size() + content.size() / 16);
    for (char ch : content) {
      if (ch == '\n') data += '\r';
      data += ch;
    }
    if (!GameFileWrite(P, data)) {
      Report(MessageTranslate("【テキスト出力】 ファイルを出力できませんでした。"),
             MessageTranslate("フォルダが存在しないか、アクセス制限されている可能性があります"), P);
    }
  }

  // The names in a folder of the game, sorted without regard to letter case, one per line; the
  // temporary files of the replacing writes left out.
  void ListFolder(std::string& S) {
    S = EncodedToTextCodes(S);
    if (!S.empty() && !GamePathAllowed(S)) {
      if (testPlay)
        Report(MessageTranslate("[文字列操作] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"), S, ErrorLocationText());
      S = "<<ERROR>>";
      return;
    }
    const std::string folder = GameFolderPath(RemoveAll(S, '\x01'));
    if (!S.empty() && !KitPathExists(folder)) {
      if (testPlay)
        Report(MessageTranslate(
                   "[文字列操作]ﾃｽﾄ専用ｴﾗｰ:指定されたフォルダが存在しないか、暗号化データ内のファイルリストは読み込めません。"),
               S, ErrorLocationText());
      S = "<<ERROR>>";
      return;
    }
    std::vector<KitFolderEntry> entries;
    if (!KitPathIsFolder(folder) || !KitFolderList(folder, &entries)) {
      S = "<<ERROR>>";
      return;
    }
    // A replacing write's temporary file is never shown: one left by a killed process would
    // otherwise stand in a save menu built from this list as a file that is not a save.
    std::vector<std::string> names;
    for (const auto& e : entries)
      if (!KitIsReplaceTemporary(e.name)) names.push_back(e.name);
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
    S.clear();
    for (size_t i = 0; i < names.size(); ++i) {
      if (i) S += '\n';
      S += names[i];
    }
  }

  bool Base64(std::string& S) {
    S = EncodedToTextCodes(S);
    if (S.find(':') != std::string::npos || S.find("..") != std::string::npos) {
      ReportOutsideFolder();
      return false;
    }
    static const char* const kRefused[] = {"commonevent.dat",      "database.dat",  "database.project",
                                           "cdatabase.dat",        "cdatabase.project", "sysdatabase.dat",
                                           "sysdatabase.project",  ".mps"};
    const std::string lower = Lower(S);
    for (const char* r : kRefused) {
      if (EndsWith(lower, r)) {
        Report(MessageTranslate("【文字列操作】セキュリティの都合で、Base64読込では以下のファイルを読み込めません。"), S,
               ErrorLocationText());
        return false;
      }
    }
    if (!GamePathAllowed(S)) {
      ReportOutsideFolder();
      return false;
    }
    std::vector<unsigned char> bytes;
    if (!KitFileReadAll(GameFolderPath(S), &bytes)) {
      S = "<NoFile>";
      return true;
    }
    S = Base64Encode(bytes.data(), bytes.size());
    return true;
  }

  std::string MapEventGraphics(int v) {
    const Game_Character* ch = nullptr;
    if (v >= -7 && v <= -2) {
      ch = PlayerOrFollower(v);
    } else if (v >= 0) {
      for (const auto& e : gameMap.events)
        if (e.id == v) {
          if (e.tileGraphic >= 0) return "<TILE>" + std::to_string(static_cast<int64_t>(e.tileGraphic) + 32);
          ch = &e;
          break;
        }
    }
    if (!ch) return "<<NotFound>>";
    std::string text = ch->graphicName;
    for (const auto& layer : ch->layeredGraphics) text += "\n" + layer;
    return text;
  }

  // A keyword query; false when S names no keyword (S is then a file name).
  bool Keyword(std::string& S) {
    static const char* const kKeywords[] = {
        "<<GET_SOUNDTIME>>",          "<<GET_FILE_EXIST>>",          "<<GET_MAPEVENT_ID_FROM_NAME>>",
        "<<GET_MAPEVENT_NAME_FROM_ID>>", "<<GET_COMMONEVENT_ID_FROM_NAME>>", "<<GET_FILENAME_FROM_PICTURE>>",
        "<<GET_TILE_FILENAME>>",      "<<GET_MAPEV_FILENAME>>",      "<<GET_STRING_WIDTH_COUNT>>"};
    if (!StartsWith(S, "<<")) return false;
    int which = -1;
    for (int k = 0; k < 9; ++k)
      if (StartsWith(S, kKeywords[k])) {
        which = k;
        break;
      }
    if (which < 0) return false;
    const std::string arg = S.substr(std::strlen(kKeywords[which]));
    switch (which) {
      case 0: {
        const std::string path = EncodedToTextCodes(arg);
        int length = -1;
        if (GamePathAllowed(path) && soundFileLengthMillis) length = soundFileLengthMillis(GameFolderPath(path));
        S = std::to_string(length);
        break;
      }
      case 1: {
        const std::string path = EncodedToTextCodes(arg);
        bool found = false;
        if (GamePathAllowed(path)) {
          // The path may hold "*" and "?": a temporary file of a replacing write that matches them
          // does not count, as the folder list does not show it ("Save/*" asks whether any save is
          // there).
          DxFileFindInfo info;
          const int h = DxFileFindFirst(GameFolderPath(path).c_str(), &info);
          if (h != -1) {
            do {
              found = !KitIsReplaceTemporary(info.name);
            } while (!found && DxFileFindNext(h, &info) == 0);
            DxFileFindClose(h);
          }
        }
        S = found ? "1" : "0";
        break;
      }
      case 2: {
        const auto it = gameMap.eventNameIndex.find(arg);
        S = it == gameMap.eventNameIndex.end() ? "-1" : std::to_string(it->second);
        break;
      }
      case 3: {
        const int id = LeadingInteger(arg);
        S = "<<NotFound>>";
        for (const auto& e : gameMap.events)
          if (e.id == id) S = e.definition.name;
        break;
      }
      case 4: {
        auto it = commonEventNameIndex.find(arg);
        S = it == commonEventNameIndex.end() ? "-1" : std::to_string(it->second);
        break;
      }
      case 5: S = MainTextCodeServices().GetPictureText(LeadingInteger(arg)); break;
      case 6: {
        const int n = LeadingInteger(arg);
        const auto& names = gameMap.tileset.imageNames;
        S = n >= 0 && n <= 31 && n < static_cast<int>(names.size()) ? names[static_cast<size_t>(n)] : "<<NotFound>>";
        break;
      }
      case 7: S = MapEventGraphics(LeadingInteger(arg)); break;
      case 8: {
        std::string x = ReplaceAll(arg, "\\\\", "X");
        x = ReplaceAll(std::move(x), kEncodedBackslash, "X");
        x = EncodedTextToPlain(Expand(x));
        x = ReplaceAll(std::move(x), "\r\n", "");
        x = ReplaceAll(std::move(x), "\n", "");
        S = std::to_string(TextDisplayWidth(x.c_str()));
        break;
      }
    }
    return true;
  }

  bool KeyboardEntry(std::string& T) {
    if (runtimeState.textEntryOpen) return false;
    runtimeState.textEntryOpen = 1;
    gameSystem.textInputState = 1;
    UseEntryFont();
    int n = runner.GetNumber(Arg(c, 3));
    // The length is clamped to 4..5000 anyway; clamping the widened length before it is converted
    // keeps a huge one (past the int range once widened) at 5000 instead of undefined.
    if (dataVersion < 230 || !DataIsUtf8()) n = static_cast<int>(std::clamp(n * 1.5, 4.0, 5000.0));
    n = std::clamp(n, 4, 5000);
    const int destination = (option & 16) ? runner.GetNumber(Arg(c, 1)) : Arg(c, 1);
    std::string start;
    if (option & 0x2000)
      start = ReplaceAll((option & 16) ? runner.GetString(runner.GetNumber(Arg(c, 1))) : runner.GetString(Arg(c, 1)),
                         kEncodedBackslash, "\\");
    runner.keyInputHandle = StringEntryOpen(n, (option & 0x1000) != 0, start);
    runner.stringInputFlag = (option & 0x1000) ? 0 : 1;
    runner.stringTarget = destination;
    runner.stringValue = T;
    return true;
  }
};

}  // namespace

bool Game_EventRunner::CommandStringOperation() {
  const EventCommand& c = *currentCommand;
  const int option = Arg(c, 2);
  StringCommand cmd{*this, c, option, option & 15};
  const int op = option & 0x40F00;
  bool readsDestination = false;
  switch (op) {
    case 0x100: case 0x600: case 0x800: case 0x900: case 0xA00: case 0xB00: case 0xF00: readsDestination = true; break;
    default: break;
  }
  std::string T, S;
  if (readsDestination) T = (option & 16) ? GetString(GetNumber(Arg(c, 1))) : GetString(Arg(c, 1));

  // When the bound stops the literal's expansion, S holds the text from before the crossing pass and
  // the stop has been reported; that text is kept to recognise it below.
  bool sourceStopped = false;
  std::string stoppedSource;
  switch (cmd.kind) {
    case 0:
      S = cmd.Expand(ArgString(c, 0), sourceStopped);
      if (sourceStopped) stoppedSource = S;
      break;
    case 1: S = GetString(Arg(c, 3)); break;
    case 2: S = Game_Variables::IsNumberId(Arg(c, 3)) ? GetString(GetNumber(Arg(c, 3))) : GetString(Arg(c, 3)); break;
    case 3:
      if (!cmd.KeyboardEntry(T)) return false;
      T.clear();
      break;
    default: break;
  }

  switch (op) {
    case 0x200:
    case 0x300: {
      S = RemoveAll(S, '\r');
      const int k = EncodedTextFind(S, "\n", 0);
      if (op == 0x300) cmd.WriteBackLine(k < 0 ? std::string() : S.substr(static_cast<size_t>(k) + 1));
      if (k >= 0) S.resize(static_cast<size_t>(k));
      break;
    }
    case 0x400: {
      int n = S.empty() ? 0 : CharacterStep(S, 0);
      n = std::min(n, static_cast<int>(S.size()));
      if (n < 0)
        Report(MessageTranslate("【文字列操作】処理に失敗しました。ファイル読み込み時の文字コードが違う可能性があります(内部処理はUTF-8)"),
               S, ErrorLocationText());
      n = std::max(n, std::min(1, static_cast<int>(S.size())));
      cmd.WriteBackCharacter(S.substr(static_cast<size_t>(n)));
      S.resize(static_cast<size_t>(n));
      break;
    }
    case 0x40100: {
      size_t p = 0;
      for (size_t i = 0; i < S.size();) {
        p = i;
        i += static_cast<size_t>(std::max(1, CharacterStep(S, i)));  // always advances
      }
      cmd.WriteBackCharacter(S.substr(0, p));
      S.erase(0, p);
      break;
    }
    case 0x800: {
      // Each search starts again at the beginning: a removal can join the pattern anew.
      T = EncodedTextRemoveAll(EncodeBackslashes(T), S);
      S.clear();
      break;
    }
    case 0x900: {
      T = EncodeBackslashes(T);
      const std::string R = cmd.Expand(ArgString(c, 1));
      // The inserted text is not searched again.
      T = EncodedTextReplaceAll(T, S, R);
      S.clear();
      break;
    }
    case 0xA00:
    case 0xB00: {
      S = RemoveAll(S, '\r');
      T = EncodeBackslashes(T);
      const int i = EncodedTextFind(T, S, 0);
      if (i < 0) T = "<<NotFound>>";
      else if (op == 0xA00) T.resize(static_cast<size_t>(i));
      else T.erase(0, static_cast<size_t>(i) + S.size());
      S.clear();
      break;
    }
    case 0x40000:
      T.clear();
      S = EncodedTextToPlain(S);
      break;
    case 0x500:
      if (!cmd.Keyword(S) && !cmd.ReadFile(S)) return true;
      break;
    case 0x600:
      cmd.WriteFile(S, T);
      return true;
    case 0x700: cmd.ListFolder(S); break;
    case 0xE00:
      if (!cmd.Base64(S)) return true;
      break;
    default: break;
  }

  // Expanding the stopped text again would cross the bound again and report a second time: while the
  // operator has left S as that text (set, append, a cut that cut nothing), it is stored as it stands.
  if (!sourceStopped || S != stoppedSource) S = cmd.Expand(S);
  T += S;
  const int D = (option & 16) ? GetNumber(Arg(c, 1)) : Arg(c, 1);
  if (Game_Variables::IsNumberId(D)) SetNumber(D, LeadingInteger(T));
  else SetString(D, T);
  return true;
}
