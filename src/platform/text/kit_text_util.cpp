/*
 * Appends code points as UTF-8, lowers ASCII letters and matches wildcards with a single fallback
 * point.
 */
#include "platform/text/kit_text_util.h"

void KitUtf8Append(std::string& out, char32_t c) {
  char bytes[4];
  out.append(bytes, static_cast<size_t>(KitUtf8Put(bytes, c) - bytes));
}

bool KitWildcardMatch(const std::string& pattern, const std::string& name) {
  std::string p = KitAsciiLower(pattern), n = KitAsciiLower(name);
  size_t pi = 0, ni = 0, star = std::string::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
      ++pi, ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string::npos) {
      // The last star takes one more character and matching resumes behind it: "*ab" on "aab"
      // fails at the second a, then matches from there.
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

std::string KitAsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}
