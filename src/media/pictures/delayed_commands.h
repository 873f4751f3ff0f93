#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/kit_numbers.h"

// One frame of a picture's delayed commands, in one walk of the queue: an entry with frames left
// (its first int, 0 when it has none) of 1 or more waits and loses `step` frames; any other entry
// is taken out of both lists and handed to run(record, texts), in queue order. Entry i of `texts`
// belongs to entry i of `commands`; an entry past the end of `texts` has no texts.
//
// The entries that stay are gathered at the front while the walk goes on, so while a command runs
// the lists hold a gap between them and the entries still to look at. A command may queue more
// entries (they come behind those still to look at and are looked at in the same walk) or empty
// both lists, after which the walk goes on at the place it had reached in whatever the command left
// there. Lists of unequal length are walked the same way, as long as no command changes them.
template <typename Run>
void RunDueDelayedCommands(std::vector<std::vector<int>>& commands, std::vector<std::vector<std::string>>& texts,
                           int step, Run&& run) {
  size_t keep = 0, at = 0;           // commands: [0, keep) stay queued, [at, end) still to look at
  size_t keepText = 0, atText = 0;   // the same for the texts
  while (at < commands.size()) {
    std::vector<int>& entry = commands[at];
    const bool hasText = atText < texts.size();
    if (!entry.empty() && entry[0] >= 1) {
      entry[0] = SaturateInt(int64_t{entry[0]} - step);
      if (keep != at) commands[keep] = std::move(entry);
      ++keep;
      ++at;
      if (hasText) {
        if (keepText != atText) texts[keepText] = std::move(texts[atText]);
        ++keepText;
        ++atText;
      }
      continue;
    }
    // Moving the record out leaves its place empty; no command queues an empty record, so a
    // record found there after the run means the command emptied the lists and queued anew.
    const size_t taken = at++;
    const std::vector<int> record = std::move(entry);
    std::vector<std::string> recordTexts;
    if (hasText) recordTexts = std::move(texts[atText++]);
    run(record, recordTexts);
    if (commands.size() <= taken || !commands[taken].empty()) {
      // The lists were emptied: nothing is kept from before, and the walk goes on at the place it
      // had reached.
      at = keep = std::min(keep, commands.size());
      atText = keepText = std::min(keep, texts.size());
    }
  }
  commands.erase(commands.begin() + static_cast<std::ptrdiff_t>(keep), commands.end());
  texts.erase(texts.begin() + static_cast<std::ptrdiff_t>(keepText),
              texts.begin() + static_cast<std::ptrdiff_t>(atText));
}
