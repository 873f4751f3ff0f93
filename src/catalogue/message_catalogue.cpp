#include "catalogue/message_catalogue.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <string>

#include "core/globals.h"

namespace {

struct CatalogueRow {
  const char* source;   // Japanese source text, UTF-8
  const char* english;  // the text shown when the UI language is English, UTF-8
};

constexpr CatalogueRow kRows[] = {
#include "catalogue/catalogue_rows.inc"
};

constexpr size_t LongestText() {
  size_t longest = 0;
  for (const CatalogueRow& row : kRows) {
    longest = std::max(longest, std::char_traits<char>::length(row.source));
    longest = std::max(longest, std::char_traits<char>::length(row.english));
  }
  return longest;
}
constexpr size_t kLongestText = LongestText();

const char kErrorString[] = "<ERROR STRING>";
const char16_t kErrorStringWide[] = u"<ERROR STRING>";

// UTF-8 to UTF-16. The table's texts are valid UTF-8; a stray byte becomes U+FFFD all the same.
std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07;
    } else {
      len = 0;
    }
    if (len > 1) {
      if (i + len > text.size()) {
        len = 0;
      } else {
        for (size_t k = 1; k < len; ++k) {
          unsigned char t = static_cast<unsigned char>(text[i + k]);
          if ((t & 0xC0) != 0x80) {
            len = 0;
            break;
          }
          cp = (cp << 6) | (t & 0x3F);
        }
      }
    }
    if (len == 0) {
      cp = 0xFFFD;
      len = 1;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

// One lookup map with the language it was filled for (-1: never built). Each lookup function owns
// one; they are rebuilt independently at their next call after `uiLanguage` changes.
template <typename Value>
struct LanguageMap {
  std::map<std::string, Value, std::less<>> map;
  int builtLanguage = -1;
};

std::mutex catalogueMutex;  // guards both maps; the rings are per thread and need no lock
LanguageMap<std::string> narrowMap;
LanguageMap<std::u16string> wideMap;

template <typename Value, typename Convert>
void RebuildIfNeeded(LanguageMap<Value>& m, Convert convert) {
  int language = uiLanguage;
  if (m.builtLanguage == language) return;
  m.map.clear();
  m.builtLanguage = language;
  if (language != 0 && language != 1) return;  // an unknown language leaves the map empty
  for (const CatalogueRow& row : kRows) {
    // Assignment in table order: a source text that stands twice keeps its later row.
    m.map[row.source] = convert(language == 0 ? row.source : row.english);
  }
}

}  // namespace

const char* MessageTranslate(std::string_view source) {
  // Each slot keeps one buffer for the whole run (every table text fits the reserve), so a slot's
  // pointer stays the same and a reused slot is overwritten in place rather than freed.
  thread_local std::array<std::string, 30> ring = [] {
    std::array<std::string, 30> slots;
    for (std::string& slot : slots) slot.reserve(kLongestText);
    return slots;
  }();
  thread_local size_t ringIndex = 0;
  std::lock_guard<std::mutex> lock(catalogueMutex);
  RebuildIfNeeded(narrowMap, [](const char* text) { return std::string(text); });
  auto it = narrowMap.map.find(source);
  if (it == narrowMap.map.end()) return kErrorString;
  ringIndex = (ringIndex + 1) % ring.size();  // the first hit fills slot 1
  ring[ringIndex] = it->second;
  return ring[ringIndex].c_str();
}

const char16_t* MessageTranslateWide(std::string_view source) {
  std::lock_guard<std::mutex> lock(catalogueMutex);
  RebuildIfNeeded(wideMap, [](const char* text) { return Utf8ToUtf16(text); });
  auto it = wideMap.map.find(source);
  if (it == wideMap.map.end()) return kErrorStringWide;
  return it->second.c_str();
}

void MessageCatalogueDestroy() {
  std::lock_guard<std::mutex> lock(catalogueMutex);
  narrowMap = {};
  wideMap = {};
}

size_t MessageCatalogueRowCount() { return sizeof(kRows) / sizeof(kRows[0]); }
