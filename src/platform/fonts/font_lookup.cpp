#include "platform/fonts/font_lookup.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/fonts/font_raster.h"

namespace kit::font {
namespace {

// Debian packages give the stand-ins: IPA fonts for the Japanese families (their widths match the
// Windows ones once their em is fitted to the square cell of MS Gothic and MS Mincho), Noto CJK for Korean and Chinese, Liberation (metric-compatible) and DejaVu for Latin.
const std::vector<FontAlias> kAliases = {
    {"MS Gothic", {"IPAGothic", "Noto Sans CJK JP"}, "ja", kSquareCell},
    {"ＭＳ ゴシック", {"IPAGothic", "Noto Sans CJK JP"}, "ja", kSquareCell},
    {"MS PGothic", {"IPAPGothic", "IPAGothic", "Noto Sans CJK JP"}, "ja", kSquareCell},
    {"ＭＳ Ｐゴシック", {"IPAPGothic", "IPAGothic", "Noto Sans CJK JP"}, "ja", kSquareCell},
    {"MS UI Gothic", {"IPAPGothic", "IPAGothic", "Noto Sans CJK JP"}, "ja", kSquareCell},
    {"Meiryo", {"IPAPGothic", "IPAGothic", "Noto Sans CJK JP"}, "ja"},
    {"メイリオ", {"IPAPGothic", "IPAGothic", "Noto Sans CJK JP"}, "ja"},
    {"Meiryo UI", {"IPAPGothic", "IPAGothic", "Noto Sans CJK JP"}, "ja"},
    {"Yu Gothic", {"IPAPGothic", "IPAGothic", "Noto Sans CJK JP"}, "ja"},
    {"游ゴシック", {"IPAPGothic", "IPAGothic", "Noto Sans CJK JP"}, "ja"},
    {"Yu Gothic UI", {"IPAPGothic", "IPAGothic", "Noto Sans CJK JP"}, "ja"},
    {"Yu Gothic Medium", {"IPAPGothic", "IPAGothic", "Noto Sans CJK JP"}, "ja"},
    {"MS Mincho", {"IPAMincho", "Noto Serif CJK JP", "IPAGothic", "Noto Sans CJK JP"}, "ja", kSquareCell},
    {"ＭＳ 明朝", {"IPAMincho", "Noto Serif CJK JP", "IPAGothic", "Noto Sans CJK JP"}, "ja", kSquareCell},
    {"MS PMincho", {"IPAPMincho", "IPAMincho", "Noto Serif CJK JP", "Noto Sans CJK JP"}, "ja", kSquareCell},
    {"ＭＳ Ｐ明朝", {"IPAPMincho", "IPAMincho", "Noto Serif CJK JP", "Noto Sans CJK JP"}, "ja", kSquareCell},
    {"Yu Mincho", {"IPAPMincho", "IPAMincho", "Noto Serif CJK JP", "Noto Sans CJK JP"}, "ja"},
    {"游明朝", {"IPAPMincho", "IPAMincho", "Noto Serif CJK JP", "Noto Sans CJK JP"}, "ja"},
    {"Malgun Gothic", {"Noto Sans CJK KR"}, "ko"},
    {"맑은 고딕", {"Noto Sans CJK KR"}, "ko"},
    {"Gulim", {"Noto Sans CJK KR"}, "ko"},
    {"굴림", {"Noto Sans CJK KR"}, "ko"},
    {"Dotum", {"Noto Sans CJK KR"}, "ko"},
    {"돋움", {"Noto Sans CJK KR"}, "ko"},
    {"Batang", {"Noto Serif CJK KR", "Noto Sans CJK KR"}, "ko"},
    {"바탕", {"Noto Serif CJK KR", "Noto Sans CJK KR"}, "ko"},
    {"Gungsuh", {"Noto Serif CJK KR", "Noto Sans CJK KR"}, "ko"},
    {"Microsoft JhengHei", {"Noto Sans CJK TC"}, "zh-tw"},
    {"微軟正黑體", {"Noto Sans CJK TC"}, "zh-tw"},
    {"PMingLiu", {"Noto Serif CJK TC", "Noto Sans CJK TC"}, "zh-tw"},
    {"新細明體", {"Noto Serif CJK TC", "Noto Sans CJK TC"}, "zh-tw"},
    {"MingLiU", {"Noto Serif CJK TC", "Noto Sans CJK TC"}, "zh-tw"},
    {"細明體", {"Noto Serif CJK TC", "Noto Sans CJK TC"}, "zh-tw"},
    {"Microsoft YaHei", {"Noto Sans CJK SC"}, "zh-cn"},
    {"微软雅黑", {"Noto Sans CJK SC"}, "zh-cn"},
    {"SimHei", {"Noto Sans CJK SC"}, "zh-cn"},
    {"黑体", {"Noto Sans CJK SC"}, "zh-cn"},
    {"KaiTi", {"Noto Serif CJK SC", "Noto Sans CJK SC"}, "zh-cn"},
    {"楷体", {"Noto Serif CJK SC", "Noto Sans CJK SC"}, "zh-cn"},
    {"SimSun", {"Noto Serif CJK SC", "Noto Sans CJK SC"}, "zh-cn"},
    {"宋体", {"Noto Serif CJK SC", "Noto Sans CJK SC"}, "zh-cn"},
    {"SimSun-ExtB", {"Noto Serif CJK SC", "Noto Sans CJK SC"}, "zh-cn"},
    {"中易宋体", {"Noto Serif CJK SC", "Noto Sans CJK SC"}, "zh-cn"},
    {"NSimSun", {"Noto Serif CJK SC", "Noto Sans CJK SC"}, "zh-cn"},
    {"新宋体", {"Noto Serif CJK SC", "Noto Sans CJK SC"}, "zh-cn"},
    {"Arial", {"Liberation Sans", "DejaVu Sans"}, "en"},
    {"Segoe UI", {"Liberation Sans", "DejaVu Sans"}, "en"},
    {"Tahoma", {"DejaVu Sans", "Liberation Sans"}, "en"},
    {"Verdana", {"DejaVu Sans", "Liberation Sans"}, "en"},
    {"Calibri", {"Liberation Sans", "DejaVu Sans"}, "en"},
    {"MS Sans Serif", {"Liberation Sans", "DejaVu Sans"}, "en"},
    {"Microsoft Sans Serif", {"Liberation Sans", "DejaVu Sans"}, "en"},
    {"System", {"Liberation Sans", "DejaVu Sans"}, "en"},
    {"Times New Roman", {"Liberation Serif", "DejaVu Serif"}, "en"},
    {"MS Serif", {"Liberation Serif", "DejaVu Serif"}, "en"},
    {"Georgia", {"Liberation Serif", "DejaVu Serif"}, "en"},
    {"Courier New", {"Liberation Mono", "DejaVu Sans Mono"}, "en"},
    {"Consolas", {"Liberation Mono", "DejaVu Sans Mono"}, "en"},
    {"Lucida Console", {"Liberation Mono", "DejaVu Sans Mono"}, "en"},
};

// families[i] holds the names of faces[i], so the two lists must grow together. The name is the
// one given at registration and serves only to replace or remove the font; lookups by family
// compare the families.
struct PrivateFont {
  std::string name;
  std::vector<int> faces;
  std::vector<std::vector<std::string>> families;  // per face
};

// Owns the configuration and the sorted sets. resolved and fallbacks also keep -1, so a failed
// search is not repeated until they are cleared.
struct Lookup {
  FcConfig* config = nullptr;
  std::vector<PrivateFont> privates;
  int generation = 0;
  std::map<std::string, int> resolved;              // normalised name -> face
  std::map<std::string, FcFontSet*> sortedByLang;   // fallback candidates
  std::map<std::pair<std::string, char32_t>, int> fallbacks;

  ~Lookup() { Reset(nullptr); }

  // Takes ownership of next. The sorted sets and remembered faces were derived from the old
  // configuration, so they go with it; the private fonts stay registered.
  void Reset(FcConfig* next) {
    for (auto& [lang, set] : sortedByLang) FcFontSetDestroy(set);
    sortedByLang.clear();
    fallbacks.clear();
    resolved.clear();
    if (config) FcConfigDestroy(config);
    config = next;
  }

  // Loads the system's fonts at the first need. A configuration set by LookupUseFontDirs is
  // already in place, so the system's fonts are then not loaded at all. After a failed load the
  // next call tries again.
  FcConfig* Config() {
    if (!config) config = FcInitLoadConfigAndFonts();
    return config;
  }
};

Lookup& L() {
  static Lookup lookup;
  return lookup;
}

// Drops ASCII spaces and lowers A to Z only, so "MS UI Gothic" becomes "msuigothic". The bytes of
// other UTF-8 characters pass unchanged, which keeps full-width spellings distinct; the alias
// table therefore lists them separately.
std::string Normalise(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == ' ') continue;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

// The private face of a family, or -1.
int PrivateFace(const std::string& name) {
  // Newest registration first, so of two private fonts with the same family name the later one
  // wins.
  for (auto it = L().privates.rbegin(); it != L().privates.rend(); ++it) {
    for (size_t i = 0; i < it->faces.size(); ++i) {
      for (const std::string& family : it->families[i]) {
        if (SameFamily(family, name)) return it->faces[i];
      }
    }
  }
  return -1;
}

int FaceOfPattern(FcPattern* pattern) {
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) return -1;
  // A pattern without an index leaves 0, the first face of the file. With the mask below, an index
  // of 0x20001 opens face 1.
  FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
  // Variable-font instances carry the instance in the index's upper bits; take the default instance.
  return FaceOpenFile(reinterpret_cast<const char*>(file), index & 0xFFFF);
}

// The regular upright face of an installed family, or -1.
int InstalledFace(const std::string& name) {
  if (name.empty()) return -1;
  FcConfig* config = L().Config();
  if (!config) return -1;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // FcFontList fills in only the properties named here: file and index are needed by
  // FaceOfPattern, the other three by the score.
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr);
  // Lists without substitution, so an unknown family gives an empty set instead of some similar
  // font. That is what lets this function tell whether a family is installed.
  FcFontSet* set = FcFontList(config, pattern, objects);
  int face = -1;
  if (set) {
    int bestScore = INT_MAX;
    FcPattern* best = nullptr;
    for (int i = 0; i < set->nfont; ++i) {
      // These values stand for properties the font does not state, which then cost nothing in the
      // score.
      int weight = FC_WEIGHT_REGULAR;
      int slant = FC_SLANT_ROMAN;
      int width = FC_WIDTH_NORMAL;
      FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
      FcPatternGetInteger(set->fonts[i], FC_WIDTH, 0, &width);
      // Lower is better, 0 being regular, upright and of normal width. With fontconfig's values,
      // bold (200 against 80) scores 120, condensed (75 against 100) scores 250 and a slanted face
      // at least 1000, so an upright bold is preferred to a regular italic.
      int score = std::abs(weight - FC_WEIGHT_REGULAR) + (slant != FC_SLANT_ROMAN ? 1000 : 0) +
                  std::abs(width - FC_WIDTH_NORMAL) * 10;
      // Strictly less, so the first listed font wins a tie.
      if (score < bestScore) {
        bestScore = score;
        best = set->fonts[i];
      }
    }
    // Opened before the set is destroyed, because the file name read from the pattern belongs to
    // it.
    if (best) face = FaceOfPattern(best);
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return face;
}

// The pointer leads into the constant table, so callers may keep it.
const FontAlias* FindAlias(const std::string& name) {
  for (const FontAlias& alias : kAliases) {
    if (SameFamily(alias.name, name)) return &alias;
  }
  return nullptr;
}

// Private fonts hide installed ones of the same family. Aliases are left out on purpose:
// FamilyMetrics needs to know whether the family itself is there.
int KnownFace(const std::string& name) {
  int face = PrivateFace(name);
  if (face < 0) face = InstalledFace(name);
  return face;
}

// The targets stand in order of preference: "MS Mincho" takes IPAMincho when present, else Noto
// Serif CJK JP, and so on. A target may be a private font too, but is not itself looked up as an
// alias.
int AliasFace(const std::string& name) {
  const FontAlias* alias = FindAlias(name);
  if (!alias) return -1;
  for (const char* target : alias->targets) {
    int face = KnownFace(target);
    if (face >= 0) return face;
  }
  return -1;
}

// FcFontMatch picks the nearest font even when the family is unknown, so a result here does not
// show that the family exists. An empty name or language is left out of the pattern and does not
// steer the match.
int ClosestFace(const std::string& name, const std::string& language) {
  FcConfig* config = L().Config();
  if (!config) return -1;
  FcPattern* pattern = FcPatternCreate();
  if (!name.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  if (!language.empty()) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language.c_str()));
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Fontconfig expects both substitutions, in this order, before a match or a sort.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  int face = -1;
  if (match) {
    face = FaceOfPattern(match);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return face;
}

// The set stays owned by the Lookup, so callers must not destroy it, and it is valid until the
// next Reset.
FcFontSet* SortedFonts(const std::string& language) {
  auto found = L().sortedByLang.find(language);
  if (found != L().sortedByLang.end()) return found->second;
  FcConfig* config = L().Config();
  FcFontSet* set = nullptr;
  if (config) {
    FcPattern* pattern = FcPatternCreate();
    if (!language.empty()) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language.c_str()));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // FcFalse keeps fonts whose characters are all covered by earlier ones, so FallbackFace still
    // has others to try when an earlier file does not open.
    set = FcFontSort(config, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
  }
  L().sortedByLang[language] = set;
  return set;
}

}  // namespace

bool SameFamily(const std::string& a, const std::string& b) { return Normalise(a) == Normalise(b); }

// Replaces the system's fonts: the new configuration holds just the regular files lying directly
// in dirs. A folder that cannot be opened adds nothing, since the error code keeps the iterator
// from throwing.
void LookupUseFontDirs(const std::vector<std::string>& dirs) {
  FcConfig* config = FcConfigCreate();
  // File by file: adding a whole folder would make fontconfig try to write a cache for it.
  for (const std::string& dir : dirs) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      if (!entry.is_regular_file(ec)) continue;
      FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(entry.path().string().c_str()));
    }
  }
  L().Reset(config);
  ++L().generation;
}

// Brings the font scan forward, so that the first lookup does not have to wait for it.
void LookupLoadConfig() { L().Config(); }

const std::vector<FontAlias>& AliasTable() { return kAliases; }

// The closest match is not consulted, as it would make nearly every name appear to exist.
bool FamilyExists(const std::string& name) {
  if (name.empty()) return false;
  return KnownFace(name) >= 0 || AliasFace(name) >= 0;
}

int ResolveFace(const std::string& name) {
  std::string key = Normalise(name);
  auto found = L().resolved.find(key);
  if (found != L().resolved.end()) return found->second;
  int face = KnownFace(name);
  if (face < 0) face = AliasFace(name);
  if (face < 0) face = ClosestFace(name, FamilyLanguage(name));
  if (face < 0) face = ClosestFace("", "");
  L().resolved[key] = face;
  return face;
}

// A family that is really present keeps its own cell; the table's metrics apply only when it has
// to be replaced. "MS Gothic" thus gives kSquareCell only while no font of that name is known.
int FamilyMetrics(const std::string& name) {
  if (KnownFace(name) >= 0) return kOwnCell;
  const FontAlias* alias = FindAlias(name);
  return alias ? alias->metrics : kOwnCell;
}

std::string FamilyLanguage(const std::string& name) {
  const FontAlias* alias = FindAlias(name);
  return alias ? alias->language : "";
}

// Answers are remembered for each pair of language and character, because the same character may
// need a different font in Japanese than in Chinese.
int FallbackFace(char32_t code, const std::string& language) {
  auto key = std::make_pair(language, code);
  auto found = L().fallbacks.find(key);
  if (found != L().fallbacks.end()) return found->second;
  int face = -1;
  for (const PrivateFont& font : L().privates) {
    for (int f : font.faces) {
      if (face < 0 && FaceHasChar(f, code)) face = f;
    }
  }
  FcFontSet* set = face < 0 ? SortedFonts(language) : nullptr;
  for (int i = 0; set && face < 0 && i < set->nfont; ++i) {
    FcCharSet* chars = nullptr;
    if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch || !chars) continue;
    // The character set in the pattern rules a font out without opening its file; the opened face
    // is then asked again before it is accepted.
    if (!FcCharSetHasChar(chars, code)) continue;
    int candidate = FaceOfPattern(set->fonts[i]);
    if (candidate >= 0 && FaceHasChar(candidate, code)) face = candidate;
  }
  L().fallbacks[key] = face;
  return face;
}

bool RegisterPrivate(const std::string& name, std::shared_ptr<const std::vector<unsigned char>> bytes) {
  if (name.empty() || !bytes || bytes->empty()) return false;
  int count = FaceCountInMemory(*bytes);
  if (count <= 0) return false;
  PrivateFont font;
  font.name = name;
  // A fresh number in the key keeps a name registered again from reusing the faces of older bytes.
  static int registrations = 0;
  std::string key = "private:" + std::to_string(++registrations) + ":" + name;
  for (int i = 0; i < count; ++i) {
    int face = FaceOpenMemory(key, bytes, i);
    // A face that does not open is skipped in both lists, so the rest of a collection stays
    // usable.
    if (face < 0) continue;
    font.faces.push_back(face);
    font.families.push_back(FaceFamilyNames(face));
  }
  if (font.faces.empty()) return false;
  // Only now, with at least one face open, does the older font of this name go; bytes that cannot
  // be used leave it registered.
  RemovePrivate(name);
  L().privates.push_back(std::move(font));
  ++L().generation;
  L().resolved.clear();
  L().fallbacks.clear();
  return true;
}

// The name must match exactly, unlike a family name. The remembered answers may point to the
// removed faces and are cleared; the sorted sets come from the configuration alone and can stay.
bool RemovePrivate(const std::string& name) {
  auto& privates = L().privates;
  auto it = std::find_if(privates.begin(), privates.end(), [&](const PrivateFont& f) { return f.name == name; });
  if (it == privates.end()) return false;
  privates.erase(it);
  ++L().generation;
  L().resolved.clear();
  L().fallbacks.clear();
  return true;
}

void RemovePrivateAll() {
  if (L().privates.empty()) return;
  L().privates.clear();
  ++L().generation;
  L().resolved.clear();
  L().fallbacks.clear();
}

// Compare it for inequality only: replacing a private font raises it twice, and LookupUseFontDirs
// raises it as well.
int PrivateGeneration() { return L().generation; }

}  // namespace kit::font
