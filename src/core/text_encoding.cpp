#include "core/text_encoding.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/text/kit_textconv.h"

namespace {

// Ten result slots per function; the slots are built on first use and live until exit. Each slot
// keeps its storage, so a pointer kept past ten calls shows the newer text (as long as that fits)
// rather than freed memory.
template <typename S>
struct Ring {
  std::array<S, 10> slots;
  int next = 0;
  Ring() {
    for (auto& s : slots) s.reserve(256);
  }
  S& Take() {
    S& s = slots[static_cast<size_t>(next)];
    next = (next + 1) % 10;
    return s;
  }
};

// Copies into the slot's own storage (a move would hand the slot a new buffer).
template <typename S, typename V>
void Store(S& slot, const V& value) {
  slot.assign(value.data(), value.size());
}

const char* Safe(const char* text) { return text != nullptr ? text : ""; }
const char16_t* Safe(const char16_t* text) { return text != nullptr ? text : u""; }

}  // namespace

int LocaleCodePage(const char* localeName) {
  const char* p = Safe(localeName);
  if (const char* dot = std::strchr(p, '.')) p = dot + 1;
  int value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + (*p - '0');
    if (value > 100000) break;
    ++p;
  }
  return value;
}

const char16_t* Utf8ToWide(const char* text) {
  static Ring<std::u16string> ring;
  std::u16string& slot = ring.Take();
  Store(slot, KitUtf8ToUtf16(Safe(text)));
  return slot.c_str();
}

const char* WideToUtf8(const char16_t* text) {
  static Ring<std::string> ring;
  std::string& slot = ring.Take();
  Store(slot, KitUtf16ToUtf8(Safe(text)));
  return slot.c_str();
}

const char16_t* CodePageToWide(const char* localeName, const char* text) {
  static Ring<std::u16string> ring;
  std::u16string& slot = ring.Take();
  Store(slot, KitCodePageToUtf16(LocaleCodePage(localeName), Safe(text)));
  return slot.c_str();
}

const char* WideToCodePage(const char* localeName, const char16_t* text) {
  static Ring<std::string> ring;
  std::u16string_view view(Safe(text));
  if (view.size() >= 2 && (view[0] == 0xFEFF || view[0] == 0xFFFE)) view.remove_prefix(1);
  std::string& slot = ring.Take();
  Store(slot, KitUtf16ToCodePage(LocaleCodePage(localeName), view));
  return slot.c_str();
}

std::string CodePageToUtf8(const char* localeName, const char* text, int* length) {
  static Ring<std::string> ring;
  std::string& slot = ring.Take();
  const char* t = Safe(text);
  if (*t == '\0') {
    slot.clear();
  } else {
    Store(slot, KitCodePageToUtf8(LocaleCodePage(localeName), t));
  }
  if (length != nullptr) *length = static_cast<int>(slot.size());
  return slot;
}

const char* Utf8ToCodePage(const char* localeName, const char* text) {
  static Ring<std::string> ring;
  std::string& slot = ring.Take();
  Store(slot, KitUtf16ToCodePage(LocaleCodePage(localeName), KitUtf8ToUtf16(Safe(text))));
  return slot.c_str();
}

std::string CodePageToUtf8KeepCodes(const char* text, const char* localeName) {
  static Ring<std::string> ring;
  const char* t = Safe(text);
  std::string result;
  if (std::strchr(t, 0x01) == nullptr) {
    result = CodePageToUtf8(localeName, t);
  } else {
    const size_t n = std::strlen(t);
    std::string pending;
    bool abandoned = false;
    size_t i = 0;
    while (i < n) {
      if (t[i] != 0x01) {
        pending += t[i++];
        continue;
      }
      if (!pending.empty()) {
        result += CodePageToUtf8(localeName, pending.c_str());
        pending.clear();
      }
      // An escape: 0x01, the length byte L, and L - 1 further bytes. The text ends at its NUL, so
      // an escape cut short by the end is copied as far as it goes.
      const size_t lengthAt = i + 1;
      const unsigned length = lengthAt < n ? static_cast<unsigned char>(t[lengthAt]) : 0u;
      if (length >= 16) {
        abandoned = true;
        break;
      }
      size_t end = lengthAt + 1 + (length >= 1 ? length - 1 : 0);
      if (end > n) end = n;
      result.append(t + i, end - i);
      i = end;
    }
    if (abandoned) {
      result = CodePageToUtf8(localeName, t);
    } else if (!pending.empty()) {
      result += CodePageToUtf8(localeName, pending.c_str());
    }
  }
  std::string& slot = ring.Take();
  Store(slot, result);
  return result;
}

std::string CodePageToUtf8Owned(const char* localeName, const std::string& text) {
  return KitCodePageToUtf8(LocaleCodePage(localeName), text);
}

std::string Utf8ToCodePageOwned(const char* localeName, const std::string& text) {
  return KitUtf16ToCodePage(LocaleCodePage(localeName), KitUtf8ToUtf16(text));
}

std::u16string Utf8ToWideOwned(const std::string& text) { return KitUtf8ToUtf16(text); }
std::string WideToUtf8Owned(const std::u16string& text) { return KitUtf16ToUtf8(text); }

bool IsValidUtf8(const char* text) {
  if (text == nullptr) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    int extra;
    if (*p < 0x80) {
      extra = 0;
    } else if ((*p & 0xE0) == 0xC0) {
      extra = 1;
    } else if ((*p & 0xF0) == 0xE0) {
      extra = 2;
    } else if ((*p & 0xF8) == 0xF0) {
      extra = 3;
    } else {
      return false;
    }
    ++p;
    for (int k = 0; k < extra; ++k, ++p) {
      if ((*p & 0xC0) != 0x80) return false;  // also stops at the NUL
    }
  }
  return true;
}

int TextDisplayWidth(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(Safe(text));
  const size_t n = std::strlen(reinterpret_cast<const char*>(p));
  int width = 0;
  size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    size_t len = 0;
    if (b >= 0x20 && b <= 0x7E) {
      len = 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
    }
    if (len == 0) {
      ++i;
      continue;
    }
    if (i + len > n) break;  // a character cut off by the end counts nothing
    if (len == 1) {
      width += 1;
    } else if (len == 3 && b == 0xEF &&
               ((p[i + 1] == 0xBD && p[i + 2] >= 0xA6 && p[i + 2] <= 0xBF) || (p[i + 1] == 0xBE) ||
                (p[i + 1] == 0xBF && p[i + 2] >= 0x80 && p[i + 2] <= 0x9F))) {
      width += 1;  // half-width katakana and the other half-width forms U+FF66-U+FFDF
    } else {
      width += 2;
    }
    i += len;
  }
  return width;
}

const char* IntToText(int value) {
  static std::array<std::array<char, 256>, 10> ring;
  static int next = 0;
  char* slot = ring[static_cast<size_t>(next)].data();
  next = (next + 1) % 10;
  std::snprintf(slot, 256, "%d", value);
  return slot;
}

namespace {

// Searching on in the source from the end of a match is searching on in the result from the end of
// the inserted text: what follows is the same untouched tail. A text with no match is given back as
// it came, without a copy.
template <class Text>
Text ReplaceEvery(Text text, const Text& from, const Text& to) {
  if (from.empty()) return text;
  const size_t at = text.find(from);
  if (at == Text::npos) return text;
  return ReplaceFrom(text, at, from.size(), to, [&](size_t done) { return text.find(from, done); });
}

}  // namespace

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  return ReplaceEvery(std::move(text), from, to);
}

std::u16string ReplaceAllWide(std::u16string text, const std::u16string& from, const std::u16string& to) {
  return ReplaceEvery(std::move(text), from, to);
}

std::string CollapseSlashRuns(std::string text) {
  text.erase(std::unique(text.begin(), text.end(), [](char a, char b) { return a == '/' && b == '/'; }), text.end());
  return text;
}
