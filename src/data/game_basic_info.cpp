/*
 * Holds the game's basic settings as bytes, texts and 16-bit words, which start from defaults and
 * are then overlaid from Game.dat. Load and LoadBytes differ only in how dataReader gets its
 * bytes; both end in Parse, which reads the sections in stored order, checks the version byte,
 * clamps the words and finally copies word 15 to dataVersion. Parse writes straight into the
 * lists, so a read that fails midway leaves the entries read so far replaced. The tile size and
 * frame step are worked out from the bytes at each call.
 */
#include "data/game_basic_info.h"

#include "catalogue/message_catalogue.h"
#include "data/data_notice.h"
#include "data/data_reader.h"
#include "core/globals.h"

Game_BasicInfo gameBasicInfo;
int dataVersion = 10000;

namespace {

constexpr int kTextLimit = 512;
const char* const kDefaultTitle = "新規ゲーム名";

const char* const kMissingText =
    "基本情報データ %s が見つかりません。\r\n\r\n以下のどちらかの理由が考えられます。\r\n\r\n・ファイルが存在しない。\r\n・暗号化ファイルとPyrel.exeのバージョンが異なる。";

void ShowMissing(const std::string& path) {
  DataMessageBox(MessageTranslate("読み込みエラー"), DataFormat(MessageTranslate(kMissingText), path.c_str()));
}

// The value is in hundredths: 305 gives "3.05".
std::string VersionText(int value) { return DataFormat("%d.%02d", value / 100, value % 100); }

}  // namespace

Game_BasicInfo::Game_BasicInfo() {
  // The sizes set here are minimums the rest relies on: Parse grows the lists but never shrinks
  // them, so fixed indices such as byte 21 or word 17 exist even after a file that stores only a
  // few entries.
  settingBytes = {32, 8, 8, 1, 60, 1, 0, 3, 0, 0, 0, 6, 6, 0, 0, 4, 4, 1, 0, 1, 0, 0,
                  1,  1, 1, 1, 1,  1, 1, 1, 1, 1, 1, 1, 0};
  texts.assign(13, std::string());
  // Kept as the source text: the catalogue may not be built yet while globals are constructed, so
  // GetText translates it on use.
  texts[0] = kDefaultTitle;
  settingWords = {0, 1, 1, 2, 2, 4, 4, 8, 8, 16, 16, 32, 32, 64, 64, 10000, 640, 480, 0, 0, 0, 0};
  // A first read of a file too short to hold word 18 then finds the running version here and shows
  // no message about a newer one.
  settingWords[18] = static_cast<int16_t>(programVersion);
}

int Game_BasicInfo::GetSettingByte(int k) const {
  return k >= 0 && k < static_cast<int>(settingBytes.size()) ? settingBytes[static_cast<size_t>(k)] : 0;
}

int Game_BasicInfo::GetSettingWord(int k) const {
  return k >= 0 && k < static_cast<int>(settingWords.size()) ? settingWords[static_cast<size_t>(k)] : 0;
}

std::string Game_BasicInfo::GetText(int k) const {
  if (k < 0 || k >= static_cast<int>(texts.size())) return std::string();
  // The comparison is by content, so a file that stores this very title gets it translated as
  // well.
  if (k == 0 && texts[0] == kDefaultTitle) return MessageTranslate(kDefaultTitle);
  return texts[static_cast<size_t>(k)];
}

bool Game_BasicInfo::Load(const std::string& path, bool report) {
  if (!dataReader.Load(path)) {
    if (report) ShowMissing(path);
    return false;
  }
  return Parse(path, report);
}

bool Game_BasicInfo::LoadBytes(std::vector<uint8_t> bytes, const std::string& path, bool report) {
  dataReader.LoadBytes(std::move(bytes));
  return Parse(path, report);
}

bool Game_BasicInfo::Parse(const std::string& path, bool report) {
  DataReader& r = dataReader;
  bool fileUtf8 = false;
  try {
    const DataFileHeaderInfo header = DataFilePrepare(kGameDatLayout);
    fileUtf8 = header.utf8;
    utf8 = fileUtf8 ? 1 : 0;

    const int32_t byteCount = r.ReadCount(1);
    if (static_cast<size_t>(byteCount) > settingBytes.size()) settingBytes.resize(static_cast<size_t>(byteCount));
    for (int32_t i = 0; i < byteCount; ++i) settingBytes[static_cast<size_t>(i)] = r.ReadByte();

    // Both bytes are taken as signed: a stored 200 becomes -56, lands in the first branch and
    // selects entry 1.
    const int c = static_cast<int8_t>(settingBytes[17]);
    const int language = static_cast<int8_t>(settingBytes[20]);
    if (c < 1) {
      charSetIndex = 1;
      uiLanguage = language;
    } else {
      // An index past the locale table takes the default entry 1 (the Japanese code page, as the
      // setting's own default), so no conversion ever looks outside the table.
      charSetIndex = c < 10 ? c : 1;
      // From 2 upward byte 17 decides the interface language and byte 20 is ignored; at 1 or below
      // byte 20 decides.
      uiLanguage = c >= 2 ? 1 : language;
    }

    const int32_t textCount = r.ReadCount(4);
    if (static_cast<size_t>(textCount) > texts.size()) texts.resize(static_cast<size_t>(textCount));
    for (int32_t i = 0; i < textCount; ++i) {
      std::string text = r.ReadString(kTextLimit);
      // Texts 1 and 2 are read only to move past them; their entries keep what they held before.
      if (i != 1 && i != 2) texts[static_cast<size_t>(i)] = std::move(text);
    }

    const int32_t versionOffset = r.ReadInt32();
    // Steps over four bytes to reach the word count.
    r.ReadInt32();
    const int32_t wordCount = r.ReadCount(2);
    if (static_cast<size_t>(wordCount) > settingWords.size()) settingWords.resize(static_cast<size_t>(wordCount));
    for (int32_t i = 0; i < wordCount; ++i) settingWords[static_cast<size_t>(i)] = r.ReadInt16();

    // Comes before the version byte test, so the user sees this message even when the file is then
    // refused.
    if (report && GetSettingWord(18) > programVersion) {
      const std::string dataText = VersionText(GetSettingWord(18));
      const std::string programText = VersionText(programVersion);
      DataMessageBox(MessageTranslate("エラー"),
                     DataFormat(MessageTranslate("編集されたゲームデータのバージョンよりPyrel.exeのバージョンの方が\r\n古いため、クラッシュする可能性があります。\r\nその場合は新しいPyrel.exeを使用してください。\r\n\r\nゲームデータのバージョン:%s\r\nPyrel.exeのバージョン:%s"),
                                dataText.c_str(), programText.c_str()));
    }

    // The version byte must lie inside the file, after what was read.
    if (versionOffset < r.position || versionOffset >= r.Size()) throw -1;
    const uint8_t versionByte = r.buffer[static_cast<size_t>(versionOffset)];
    if (versionByte != 0xC2 && versionByte != 0xC3) {
      r.Release();
      // Shown whatever report says, unlike the other messages of a read.
      DataErrorReport(true, MessageTranslate("基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めません"),
                  std::string(), std::string());
      return false;
    }
  } catch (int) {
    // Malformed data gets the same message as a file that could not be loaded.
    r.Release();
    if (report) ShowMissing(path);
    return false;
  }
  r.Release();

  // Runs over the merged list, so kept defaults and stored words pass the same clamp; a stored 0
  // or negative word becomes 1.
  for (int i = 1; i <= 14; ++i) {
    if (settingWords[static_cast<size_t>(i)] < 1) settingWords[static_cast<size_t>(i)] = 1;
  }
  int16_t& width = settingWords[16];
  int16_t& height = settingWords[17];
  if (settingBytes[21] == 0) {
    // The derived size follows the tile size the screen really uses, so an odd byte 0 cannot give a
    // screen outside the limits below.
    width = static_cast<int16_t>(20 * GetTileSize());
    height = static_cast<int16_t>(15 * GetTileSize());
  }
  if (width > 1920) width = 1920;
  else if (width < 100) width = 100;
  if (height > 1440) height = 1440;
  else if (height < 100) height = 100;
  // Word 15 still holds the default 10000 when a file does not store it. For a file without UTF-8
  // strings that would make version tests take it for the newest data, so it counts as 229. This
  // must precede the copy to dataVersion.
  if (!fileUtf8 && settingWords[15] >= 10000) settingWords[15] = 229;
  dataVersion = settingWords[15];
  return true;
}

int Game_BasicInfo::GetTileSize() const {
  const int t = GetSettingByte(0);
  return (t == 16 || t == 32 || t == 40 || t == 48) ? t : 32;
}

int Game_BasicInfo::GetFrameStep() const {
  // A frame rate of 0 would divide by zero; it counts as 60.
  const int rate = GetSettingByte(4);
  if (rate < 1) return 1;
  // Integer division: a rate of 30 gives 2, 45 gives 1, and 144 gives 0, which is raised to 1.
  const int step = 60 / rate;
  return step < 1 ? 1 : step;
}

int BasicInfoTileSize() { return gameBasicInfo.GetTileSize(); }

int BasicInfoFrameStep() { return gameBasicInfo.GetFrameStep(); }
