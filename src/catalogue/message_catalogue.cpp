#include "catalogue/message_catalogue.h"

#include <array>
#include <string>

// Placeholder until the catalogue's table lands: every text comes back unchanged.
const char* MessageTranslate(std::string_view source) {
  static std::array<std::string, 30> ring;
  static size_t index = 0;
  index = (index + 1) % ring.size();
  ring[index].assign(source);
  return ring[index].c_str();
}

const char16_t* MessageTranslateWide(std::string_view source) {
  static std::u16string last;
  last.clear();
  for (unsigned char c : source) last.push_back(static_cast<char16_t>(c));
  return last.c_str();
}
