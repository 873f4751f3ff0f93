// The mark list of the expander's working text against a plain sorted list: places pushed in rising
// order and cut from the top, crowding the edges of stretches of 65,536 and skipping whole stretches,
// and every question asked both without and with the answer for a higher place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "text/pass_text.h"
#include "support/seeded_random.h"

namespace {

using Random = pyrel_test::SeededRandom;

// A place near an edge of a stretch: the last few places of one and the first few of the next.
uint32_t NearAnEdge(Random& random, uint32_t stretch) {
  return stretch == 0 ? random.Below(4) : stretch * 65536u + random.Below(8) - 4;
}

MarkList::Found Expected(const std::vector<uint32_t>& model, uint32_t place) {
  const auto found = std::upper_bound(model.begin(), model.end(), place);
  if (found == model.begin()) return {MarkList::kNone, 0};
  return {static_cast<size_t>(found - model.begin()) - 1, *(found - 1)};
}

void ExpectFound(const MarkList::Found& found, const MarkList::Found& expected, uint32_t place) {
  ASSERT_EQ(found.index, expected.index) << "at or below " << place;
  if (expected.index != MarkList::kNone) {
    ASSERT_EQ(found.place, expected.place) << "at or below " << place;
  }
}

TEST(MarkList, AnswersAsASortedListAtTheEdgesOfStretches) {
  Random random(65536);
  for (int round = 0; round < 200; ++round) {
    MarkList marks;
    std::vector<uint32_t> model;
    uint32_t next = random.Below(3);
    for (int step = 0; step < 60; ++step) {
      const uint32_t choice = random.Below(10);
      if (choice < 6) {
        // A run of marks: dense, or one that crosses into the next stretch, or after empty stretches.
        const uint32_t count = 1 + random.Below(choice == 0 ? 40 : 6);
        if (choice == 1) next = std::max(next, NearAnEdge(random, next / 65536 + 1));
        if (choice == 2) next = std::max(next, NearAnEdge(random, next / 65536 + 2 + random.Below(3)));
        for (uint32_t k = 0; k < count; ++k) {
          marks.Push(next);
          model.push_back(next);
          next += 1 + (random.Below(4) == 0 ? random.Below(3) : 0);
        }
      } else if (choice < 8 && !model.empty()) {
        // Cut at a mark, just above or below one, or at an edge below the top.
        const uint32_t at = model[random.Below(static_cast<uint32_t>(model.size()))];
        uint32_t kept = at + random.Below(3) - 1;
        if (random.Below(3) == 0) kept = NearAnEdge(random, at / 65536 + random.Below(2));
        kept = std::min(kept, next);
        marks.Cut(kept);
        model.erase(std::lower_bound(model.begin(), model.end(), kept), model.end());
        next = kept;  // places above kept can be marked again
      }
      ASSERT_EQ(marks.size(), model.size());
      // Questions from above the top down to 0, each also asked with the answer for the one above it.
      MarkList::Found above = marks.AtOrBelow(next + 70000);
      ExpectFound(above, Expected(model, next + 70000), next + 70000);
      for (uint32_t place = next + 3; !HasFatalFailure();) {
        const MarkList::Found expected = Expected(model, place);
        ExpectFound(marks.AtOrBelow(place), expected, place);
        const MarkList::Found found = marks.AtOrBelow(place, above);
        ExpectFound(found, expected, place);
        above = found;
        const uint32_t step = 1 + (random.Below(3) == 0 ? random.Below(70000) : random.Below(5));
        if (step > place) break;
        place -= step;
      }
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
