// The one-pass range show and copy, the one-walk delayed commands and the picture image cache's
// one-pass removals and indexed lookup against the code they replaced (tests/support/
// reference_pictures): the same list, reports, entries and effects in the same order.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "media/picture_support.h"
#include "media/pictures/delayed_commands.h"
#include "support/reference_pictures.h"

namespace {

using namespace media_test;

// Pictures far below every range of the tables (but INT_MIN), to bring the list near its cap.
std::vector<Game_Picture> MakeList(std::vector<int> numbers, int filler) {
  // The filler numbers run downwards from -1000000000 and do not meet the small numbers of the
  // tables. Sorting and dropping duplicates gives the strictly rising order that the list's lookup
  // by number needs.
  for (int i = 0; i < filler; ++i) numbers.push_back(-1000000000 - i);
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  std::vector<Game_Picture> list(numbers.size());
  for (size_t i = 0; i < numbers.size(); ++i) {
    list[i].number = numbers[i];
    list[i].xTarget = numbers[i];  // marks the pictures that were there before
    // Widened to 64 bits, as the absolute value of INT_MIN does not fit an int. Numbers this far
    // out, INT_MAX among them, get no name here.
    if (std::abs(int64_t{numbers[i]}) < 1000000000)
      list[i].sourceName = list[i].registeredName = "old" + std::to_string(numbers[i]);
  }
  return list;
}

using Signature = std::tuple<int, std::string, std::string, double, bool, bool, int, int, std::vector<std::vector<int>>>;

// What a test can see of the list; kit handles as their rank among the handles in use, since each
// run makes new ones.
std::vector<Signature> Sign() {
  std::vector<int> handles;
  for (const Game_Picture& p : pictureList.pictures) handles.push_back(p.imageHandle);
  std::sort(handles.begin(), handles.end());
  handles.erase(std::unique(handles.begin(), handles.end()), handles.end());
  // The rank keeps which pictures share an image but drops the handle values: handles 70, 90, 70
  // become 0, 1, 0.
  auto rank = [&](int h) { return static_cast<int>(std::lower_bound(handles.begin(), handles.end(), h) - handles.begin()); };
  std::vector<Signature> out;
  for (const Game_Picture& p : pictureList.pictures) {
    // The filler stays as it was: its number is enough.
    if (p.number <= -1000000000 && p.number != INT_MIN) {
      out.emplace_back(p.number, "", "", 0.0, false, false, 0, 0, std::vector<std::vector<int>>());
      continue;
    }
    // A picture from MakeList still holds its number in xTarget, while a show at x 0 overwrites
    // it, so the signature tells the untouched pictures from the shown ones.
    out.emplace_back(p.number, p.sourceName, p.registeredName, p.xTarget, p.erased, p.ownImageHandle != -1,
                     rank(p.imageHandle), p.shownLine, p.filters);
  }
  return out;
}

// What one run leaves behind, compared member by member: the pictures, the reports in the order
// they came, and the released names.
struct Outcome {
  std::vector<Signature> pictures;
  std::vector<std::pair<std::string, std::string>> reports;
  std::vector<std::string> released;
  bool operator==(const Outcome&) const = default;
};

Outcome Take() {
  Outcome o;
  o.pictures = Sign();
  for (const Report& r : reports) o.reports.emplace_back(r[0], r[1]);
  for (const auto& [name, unused] : pictureImageCache.releasedNames) o.released.push_back(name);
  // The index must find every picture after the walk (the filler far away only at its ends).
  for (const Game_Picture& p : pictureList.pictures) {
    if (std::abs(int64_t{p.number}) >= 1000000000 && &p != &pictureList.pictures.front() &&
        &p != &pictureList.pictures.back())
      continue;
    EXPECT_EQ(pictureList.pictures[static_cast<size_t>(pictureList.FindIndex(p.number))].number, p.number);
  }
  return o;
}

class PictureRangeOrderTest : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    WritePng("a.png", 8, 8, 0xFFFFFFFFu);
  }
  // Puts the list in a known state before a run. Reports and release notes left by the reset or by
  // the run before are cleared, so that an Outcome holds only what this run did.
  void Fresh(const std::vector<Game_Picture>& list) {
    pictureList.Reset(true);
    pictureImageCache.releasedNames.clear();
    pictureImageCache.releasedBy.clear();
    reports.clear();
    // Room for the new pictures: the copy of a list near the cap is the slow part of these tests.
    pictureList.pictures.clear();
    pictureList.pictures.reserve(list.size() + 64);
    pictureList.pictures.insert(pictureList.pictures.end(), list.begin(), list.end());
    // The vector was filled directly, without the list's own methods, so the number index must be
    // rebuilt before the first lookup.
    pictureList.RebuildIndex();
  }
  // A show of a.png; a pattern of 5 on its single cell reports once per picture shown, with its number.
  static void ShowOne(Game_Picture& p, int pattern) {
    p.ShowFromText(1, 1, 0, 0, pattern, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0, false, 0, "a.png");
  }
  Outcome ShowNew(const std::vector<Game_Picture>& list, int first, int last, int pattern) {
    Fresh(list);
    // These arguments must match those in ShowOne, through which the reference walk shows its
    // pictures; otherwise the outcomes differ even when both walks agree.
    pictureList.ShowRangeFromText(first, last, "a.png", 1, 1, 0, 0, pattern, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0,
                                  false, false);
    return Take();
  }
  Outcome ShowOld(const std::vector<Game_Picture>& list, int first, int last, int pattern) {
    Fresh(list);
    ReferenceShowWalk(pictureList, first, last, [&](Game_Picture& p) { ShowOne(p, pattern); });
    return Take();
  }
  // The source shown from a.png with a filter, so that every copy makes an image of its own; every
  // other picture before the copy owns an image too, which a replacement frees.
  void CopyScene(const std::vector<Game_Picture>& list, int source, bool sourceShown) {
    Fresh(list);
    for (Game_Picture& p : pictureList.pictures) {
      if (p.number % 3 != 0) continue;
      p.ownImageHandle = p.imageHandle = DxImageMake(2, 2, 1);
    }
    if (sourceShown) {
      pictureList.ShowRangeFromText(source, source, "a.png", 1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0,
                                    false, false);
      pictureList.EffectRange(source, source, 24, 0, 0, 0, 0);
    }
    reports.clear();
  }
  Outcome CopyNew(const std::vector<Game_Picture>& list, int first, int last, int source, bool move, bool shown) {
    CopyScene(list, source, shown);
    pictureList.CopyRange(first, last, source, move);
    return Take();
  }
  Outcome CopyOld(const std::vector<Game_Picture>& list, int first, int last, int source, bool move, bool shown) {
    CopyScene(list, source, shown);
    ReferenceCopyRange(pictureList, first, last, source, move);
    return Take();
  }
};

constexpr int kMax = Game_PictureList::kMaxPictures;

struct ShowCase {
  const char* what;
  std::vector<int> numbers;
  int room;  // -1: no filler; else the list is filled to leave this much room
  int first, last;
  int pattern;
};

TEST_F(PictureRangeOrderTest, RangeShowsAsBefore) {
  // With room 2 and pictures 2, 6, 8 and 20, a show of 1 to 10 inserts 1 and 3 and finds no room
  // for 4. From there it inserts nothing more but still shows 6 and 8. The rows at the ends of int
  // check that a walk ends at its last number without counting past INT_MAX.
  const std::vector<ShowCase> cases = {
      {"empty list", {}, -1, 3, 5, 5},
      {"crossing pictures", {1, 4, 9}, -1, 3, 5, 5},
      {"crossing every picture", {1, 4, 9}, -1, 0, 12, 5},
      {"all there", {5, 6, 7}, -1, 5, 7, 5},
      {"last below first", {1, 4}, -1, 8, 2, 5},
      {"one number", {4}, -1, 4, 4, 5},
      {"below every picture", {20, 21, 22}, -1, 1, 8, 5},
      {"above every picture", {1, 2}, -1, 5, 9, 5},
      {"at the top of int", {INT_MAX - 1}, -1, INT_MAX - 3, INT_MAX, 5},
      {"at the bottom of int", {INT_MIN, INT_MIN + 2}, -1, INT_MIN, INT_MIN + 3, 5},
      {"bottom of int, pictures above the range", {-5, 0, 7}, -1, INT_MIN, INT_MIN + 4, 5},
      {"10,000 numbers warn, then the full list", {50, 60}, 0, 10, 10009, 5},
      {"reversed 10,000 apart warns only", {50}, -1, 10009, 10, 1},
      {"cap: room 2, pictures past the stop shown", {2, 6, 8, 20}, 2, 1, 10, 5},
      {"cap: no room", {3, 5}, 0, 1, 6, 5},
      {"cap: room exactly enough", {2, 4}, 3, 1, 5, 5},
      {"cap: room left over", {2, 4}, 10, 1, 5, 5},
      {"cap: nothing new", {1, 2, 3}, 0, 1, 3, 5},
      {"cap: stop at last", {1, 2, 3}, 1, 1, 5, 5},
      {"cap: from the bottom of int", {INT_MIN, INT_MIN + 3, INT_MIN + 9}, 2, INT_MIN, INT_MIN + 12, 5},
      {"cap: stop right before the top", {INT_MAX}, 1, INT_MAX - 2, INT_MAX, 5},
  };
  for (const ShowCase& c : cases) {
    int filler = 0;
    // The listed numbers count against the cap too: two numbers with a room of 3 get kMax - 5
    // filler pictures, so the list starts at kMax - 3.
    if (c.room >= 0) filler = kMax - c.room - static_cast<int>(c.numbers.size());
    const std::vector<Game_Picture> list = MakeList(c.numbers, filler);
    // With pattern 5 the reports carry the numbers in the order of showing, so equal outcomes also
    // mean that both walks went in the same order.
    const Outcome fresh = ShowNew(list, c.first, c.last, c.pattern);
    const Outcome old = ShowOld(list, c.first, c.last, c.pattern);
    EXPECT_TRUE(fresh == old) << c.what;
    EXPECT_EQ(fresh.reports.size(), old.reports.size()) << c.what;
  }
}

TEST_F(PictureRangeOrderTest, RandomRangeShowsAsBefore) {
  // The fixed seed gives the same rounds in each run, so a failing round can be met again by its
  // number.
  std::mt19937 rng(65);
  for (int round = 0; round < 300; ++round) {
    std::vector<int> numbers;
    const int count = static_cast<int>(rng() % 24);
    for (int i = 0; i < count; ++i) numbers.push_back(static_cast<int>(rng() % 60) - 20);
    // Both ends are drawn on their own from -25 to 44, so ranges reach past the pictures, which
    // lie from -20 to 39, and may be reversed.
    const int first = static_cast<int>(rng() % 70) - 25, last = static_cast<int>(rng() % 70) - 25;
    const std::vector<Game_Picture> list = MakeList(numbers, 0);
    // The two calls may run in either order; each starts with Fresh, so neither sees what the
    // other left.
    ASSERT_TRUE(ShowNew(list, first, last, 5) == ShowOld(list, first, last, 5)) << round;
  }
  // Near the cap: a room of 0 to 6 pictures.
  for (int round = 0; round < 6; ++round) {
    std::vector<int> numbers;
    for (int i = 0; i < 10; ++i) numbers.push_back(static_cast<int>(rng() % 30));
    std::sort(numbers.begin(), numbers.end());
    // Duplicates must go before the size is used for the filler count, or MakeList would drop them
    // later and leave more room than meant.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    const int room = static_cast<int>(rng() % 7);
    const std::vector<Game_Picture> list = MakeList(numbers, kMax - room - static_cast<int>(numbers.size()));
    const int first = static_cast<int>(rng() % 15) - 3, last = first + static_cast<int>(rng() % 30);
    ASSERT_TRUE(ShowNew(list, first, last, 5) == ShowOld(list, first, last, 5)) << round;
  }
}

struct CopyCase {
  const char* what;
  std::vector<int> numbers;
  int room;
  int first, last, source;
  bool move;
  bool shown = true;  // the source is shown from a.png before the copy
};

TEST_F(PictureRangeOrderTest, RangeCopiesAsBefore) {
  // Unlike a show, a copy that runs out of room stops altogether: with room 2 and pictures 5 and
  // 7, copying picture 2 to 3 through 9 fills 3 and 4, replaces 5 and ends at 6, so 7 stays as it
  // was.
  const std::vector<CopyCase> cases = {
      {"onto existing pictures", {10, 11, 12}, -1, 10, 12, 2, false},
      {"one existing in the middle", {11}, -1, 10, 12, 2, false},
      {"reversed", {11}, -1, 12, 10, 2, false},
      {"move into a range around it", {}, -1, 1, 3, 2, false},
      {"move", {}, -1, 1, 3, 2, true},
      {"copy onto itself among others", {1, 3, 4}, -1, 1, 4, 2, false},
      {"move onto itself among others", {1, 3, 4}, -1, 2, 5, 2, true},
      {"pictures before and after the range", {-5, 0, 7, 30, 40}, -1, 5, 35, 2, false},
      {"source the only picture, moved away", {}, -1, 100, 103, 2, true},
      {"source above the range", {}, -1, 1, 4, 9, false},
      {"top of int", {INT_MAX - 1}, -1, INT_MAX - 2, INT_MAX, 2, false},
      {"bottom of int", {INT_MIN + 1}, -1, INT_MIN + 2, INT_MIN, 0, false},
      {"no source", {10, 11}, -1, 10, 11, 2, false, false},
      {"source equals first and last", {5}, -1, 2, 2, 2, false},
      {"cap: stops for good at the first number without room", {5, 7}, 2, 3, 9, 2, false},
      {"cap: no room, first is missing", {5, 7}, 0, 3, 9, 2, false},
      {"cap: no room, all there", {3, 4, 5}, 0, 3, 5, 2, false},
      {"cap: a move makes one place", {5, 7}, 0, 3, 9, 2, true},
      {"cap: room enough", {5, 7}, 5, 3, 9, 2, false},
      {"cap: whole int range", {INT_MIN, 0}, 3, INT_MIN, INT_MAX, 2, false},
  };
  for (const CopyCase& c : cases) {
    int filler = 0;
    // A shown source joins the list after MakeList and takes one place: numbers 5 and 7 with room
    // 2 get kMax - 5 filler pictures, and with the source the list stands at kMax - 2 when the
    // copy starts.
    if (c.room >= 0) filler = kMax - c.room - static_cast<int>(c.numbers.size()) - (c.shown ? 1 : 0);
    const std::vector<Game_Picture> list = MakeList(c.numbers, filler);
    const Outcome fresh = CopyNew(list, c.first, c.last, c.source, c.move, c.shown);
    const Outcome old = CopyOld(list, c.first, c.last, c.source, c.move, c.shown);
    EXPECT_TRUE(fresh == old) << c.what;
  }
}

TEST_F(PictureRangeOrderTest, RandomRangeCopiesAsBefore) {
  std::mt19937 rng(66);
  for (int round = 0; round < 150; ++round) {
    std::vector<int> numbers;
    const int count = static_cast<int>(rng() % 16);
    for (int i = 0; i < count; ++i) numbers.push_back(static_cast<int>(rng() % 40) - 10);
    const int first = static_cast<int>(rng() % 50) - 15, last = static_cast<int>(rng() % 50) - 15;
    // The check for an empty list comes first, since a remainder by 0 is undefined. Otherwise,
    // three times in four, the source is a number already in the list; the rest are drawn from -10
    // to 29 and may be new.
    const int source = numbers.empty() || rng() % 4 == 0 ? static_cast<int>(rng() % 40) - 10 : numbers[rng() % numbers.size()];
    const bool move = rng() % 2 == 0;
    const std::vector<Game_Picture> list = MakeList(numbers, 0);
    ASSERT_TRUE(CopyNew(list, first, last, source, move, true) == CopyOld(list, first, last, source, move, true))
        << round;
  }
}

// ---- The picture image cache -----------------------------------------------------------------------

struct CacheOutcome {
  std::vector<std::tuple<std::string, int, int, int, std::vector<int>>> entries;  // handles from the base
  std::vector<bool> alive;  // every handle the scene made, by its place from the base
  std::vector<std::pair<int, std::vector<int>>> pictures;  // image and cells from the base
  bool operator==(const CacheOutcome&) const = default;
};

// Sets up the cache and the list together from a Scene. A Scene is plain data without handles, so
// that the same one can be built twice, once for the new code and once for the reference.
class PictureCacheOrderTest : public PictureRangeOrderTest {
 public:
  struct Scene {
    std::vector<std::tuple<std::string, int, int, int>> entries;  // name, split x and y, cells
    std::vector<std::tuple<int, std::string, bool>> pictures;      // number, source name, erased
    std::vector<std::pair<std::string, int>> released;             // by -1: released without a number
  };

 protected:
  int base_ = 0;
  // Builds the scene; every handle is made in the same order, so handles compare from the base.
  void Build(const Scene& scene) {
    pictureList.Reset(true);
    pictureImageCache.releasedNames.clear();
    pictureImageCache.releasedBy.clear();
    // An image made and deleted at once tells where the handle numbers stand. The comparison
    // counts on handles that rise with each image made and are not used again, so that the same
    // scene gives the same offsets from base_.
    base_ = DxImageMake(1, 1);
    DxHandleDelete(base_);
    for (const auto& [name, sx, sy, cells] : scene.entries) {
      // Append gives the place of the new entry, and the cells go there directly. Names and splits
      // may repeat in a scene, so a lookup by name could hit an earlier entry instead.
      const int i = pictureImageCache.Append(name, sx, sy, DxImageMake(2, 2), 0, 2, 2);
      for (int c = 0; c < cells; ++c) pictureImageCache.cacheCells[static_cast<size_t>(i)].push_back(DxImageMake(1, 1));
    }
    for (const auto& [number, name, erased] : scene.pictures) {
      // Random numbers may repeat, but the list holds a number once, so the first picture of a
      // number stays.
      if (Find(number) != nullptr) continue;
      Game_Picture p;
      p.number = number;
      p.sourceName = name;
      p.erased = erased;
      p.splitX = p.splitY = 1;
      pictureList.pictures.insert(pictureList.pictures.begin() + pictureList.FindIndex(number), p);
    }
    pictureList.RebuildIndex();
    for (const auto& [name, by] : scene.released) pictureImageCache.MarkUsed(by < 0 ? 1 : 0, by, name);
  }
  CacheOutcome Take() {
    // A second probe marks the end: the handles above base_ and below made are those of the scene
    // and of the code run on it.
    const int made = DxImageMake(1, 1);
    DxHandleDelete(made);
    CacheOutcome o;
    // Values of 0 or less are no image handles and stay as they are; with base_ at 500, handle 503
    // becomes 3.
    auto from = [this](int h) { return h <= 0 ? h : h - base_; };
    const PictureImageCache& c = pictureImageCache;
    for (size_t i = 0; i < c.cacheNames.size(); ++i) {
      std::vector<int> cells;
      for (int h : c.cacheCells[i]) cells.push_back(from(h));
      o.entries.emplace_back(c.cacheNames[i], c.cacheSplitX[i], c.cacheSplitY[i], from(c.cacheImages[i]), cells);
    }
    // DxImageGetSize gives 0 for an image that still exists, so this list shows which images a run
    // freed and which it kept.
    for (int h = base_ + 1; h < made; ++h) o.alive.push_back(DxImageGetSize(h, nullptr, nullptr) == 0);
    for (const Game_Picture& p : pictureList.pictures) {
      std::vector<int> cells;
      for (int h : p.cellHandles) cells.push_back(from(h));
      o.pictures.emplace_back(from(p.imageHandle), cells);
    }
    return o;
  }
};

PictureCacheOrderTest::Scene RandomScene(std::mt19937& rng) {
  // Two of the names differ only in case and a third by a leading ../, so a scene can hold near
  // misses as well as plain matches between entries, pictures and releases.
  static const char* const kNames[] = {"a.png", "A.PNG", "b.png", "<SCREENSHOT>", "c.png", "../a.png"};
  PictureCacheOrderTest::Scene s;
  const int entries = static_cast<int>(rng() % 12);
  for (int i = 0; i < entries; ++i)
    s.entries.emplace_back(kNames[rng() % 6], 1 + static_cast<int>(rng() % 2), 1 + static_cast<int>(rng() % 2),
                           static_cast<int>(rng() % 3));
  const int pictures = static_cast<int>(rng() % 8);
  for (int i = 0; i < pictures; ++i)
    s.pictures.emplace_back(static_cast<int>(rng() % 10), kNames[rng() % 6], rng() % 3 == 0);
  const int released = static_cast<int>(rng() % 5);
  for (int i = 0; i < released; ++i)
    s.released.emplace_back(kNames[rng() % 6], rng() % 3 == 0 ? -1 : static_cast<int>(rng() % 10));
  return s;
}

TEST_F(PictureCacheOrderTest, SweepAndReloadByNameAsBefore) {
  std::mt19937 rng(68);
  for (int round = 0; round < 300; ++round) {
    const Scene scene = RandomScene(rng);
    // Sweeps and reloads change the cache and the images, so the scene is built anew before each
    // of the four runs.
    Build(scene);
    pictureImageCache.Sweep();
    const CacheOutcome fresh = Take();
    Build(scene);
    ReferenceSweep(pictureImageCache);
    const CacheOutcome old = Take();
    ASSERT_TRUE(fresh == old) << "sweep " << round;

    static const char* const kKeys[] = {"a.png", "A.png", "<screenshot>", "../A.PNG", "c.png"};
    const std::string key = kKeys[rng() % 5];
    Build(scene);
    pictureImageCache.ReloadByName(key);
    const CacheOutcome freshReload = Take();
    Build(scene);
    ReferenceReloadByName(pictureImageCache, key);
    ASSERT_TRUE(freshReload == Take()) << "reload " << round;
  }
}

TEST_F(PictureCacheOrderTest, FindGivesTheFirstEntryOfNameAndSplit) {
  std::mt19937 rng(69);
  PictureImageCache& c = pictureImageCache;
  auto check = [&](int step) {
    for (const char* name : {"a.png", "b.png", "c.png"})
      for (int sx = 1; sx <= 2; ++sx)
        for (int sy = 1; sy <= 2; ++sy)
          ASSERT_EQ(c.Find(name, sx, sy), ReferenceFind(c, name, sx, sy)) << step << name << sx << sy;
  };
  static const char* const kNames[] = {"a.png", "b.png", "c.png"};
  for (int step = 0; step < 400; ++step) {
    const int what = static_cast<int>(rng() % 6);
    // Three draws in six append, and an empty cache appends whatever the draw: Remove takes a
    // remainder by the count, which must not be 0.
    if (what <= 2 || c.Count() == 0) {
      // Also a second entry of a name and split, which Find never returns while the first is there.
      c.Append(kNames[rng() % 3], 1 + static_cast<int>(rng() % 2), 1 + static_cast<int>(rng() % 2), DxImageMake(1, 1),
               0, 1, 1);
    } else if (what == 3) {
      c.Remove(static_cast<int>(rng() % static_cast<unsigned>(c.Count())));
    } else if (what == 4) {
      std::vector<char> drop(static_cast<size_t>(c.Count()));
      for (char& d : drop) d = rng() % 4 == 0 ? 1 : 0;
      // One flag per entry, about one in four set. Several entries can go in one call, so those
      // left move down by different amounts, and the lookup index has to follow.
      c.RemoveMarked(drop);
    } else {
      c.Clear();
    }
    if (step % 3 == 0) check(step);  // Find between changes, and several changes between Finds
  }
}

// ---- Delayed commands ------------------------------------------------------------------------------

using Commands = std::vector<std::vector<int>>;
using Texts = std::vector<std::vector<std::string>>;

// What a command does to the queue when it runs, by its type (int 1).
enum Act { kNothing = 0, kClear = 90, kQueueDue = 91, kQueueOne = 92, kQueueTwo = 93, kClearThenQueue = 94 };

struct QueueRun {
  Commands commands;
  Texts texts;
  std::vector<std::pair<std::vector<int>, std::vector<std::string>>> ran;
  bool operator==(const QueueRun&) const = default;
};

// Runs one frame of the queue, new walk or old, with commands that act on the queue by their type.
QueueRun RunQueue(Commands commands, Texts texts, int step, bool reference) {
  QueueRun out;
  // Records queued during the run are numbered from 1000, in the command and in its text alike, so
  // a pair torn apart shows in the comparison.
  int serial = 1000;
  auto run = [&](const std::vector<int>& r, const std::vector<std::string>& t) {
    out.ran.emplace_back(r, t);
    const int type = r.size() > 1 ? r[1] : 0;
    auto queue = [&](int frames) {
      // Type 7 has no case below, so a queued command queues nothing itself and the run comes to
      // an end.
      commands.push_back({frames, 7, serial});
      texts.push_back({"queued " + std::to_string(serial++)});
    };
    switch (type) {
      case kClear:
        commands.clear();
        texts.clear();
        break;
      case kQueueDue: queue(0); break;
      case kQueueOne: queue(1); break;
      case kQueueTwo:
        queue(2);
        queue(-1);
        break;
      case kClearThenQueue:
        commands.clear();
        texts.clear();
        // r is read here after the queue was cleared, so the walk must hand over a record that
        // does not live in the queue. The frames go -1, 0, 1 and round again: a count of 6 queues
        // four due commands and two that wait.
        for (int i = 0; i < (r.size() > 2 ? r[2] : 0); ++i) queue(i % 3 - 1);
        break;
      default: break;
    }
  };
  if (reference) {
    ReferenceRunDueDelayedCommands(commands, texts, step, run);
  } else {
    RunDueDelayedCommands(commands, texts, step, run);
  }
  out.commands = commands;
  out.texts = texts;
  return out;
}

Texts TextsFor(const Commands& commands) {
  Texts texts;
  // Text i belongs to command i and carries its place, so a command that runs with the text of
  // another is noticed.
  for (size_t i = 0; i < commands.size(); ++i) texts.push_back({"t" + std::to_string(i), i % 2 ? "watch" : ""});
  return texts;
}

TEST(DelayedCommandOrder, QueuesRunAsBefore) {
  struct Case {
    const char* what;
    Commands commands;
    int step;
  };
  // In the row with fewer queued than the place reached, the third command empties the queue and
  // adds one, so the walk stands at place 2 of a list of one. In the saturating row, INT_MIN + 1
  // less a step of INT_MAX does not fit an int.
  const std::vector<Case> cases = {
      {"none due", {{1, 2}, {5, 2}, {INT_MAX, 2}}, 1},
      {"all due", {{0, 2, 1}, {-1, 2, 2}, {INT_MIN, 2, 3}}, 1},
      {"mixed", {{0, 2, 1}, {3, 2, 2}, {0, 2, 3}, {1, 2, 4}, {-7, 2, 5}}, 1},
      {"frame step 2", {{1, 2, 1}, {2, 2, 2}, {3, 2, 3}, {0, 2, 4}}, 2},
      {"saturating step", {{INT_MIN + 1, 2}, {1, 2}, {INT_MAX, 2}}, INT_MAX},
      {"an empty record is due", {{}, {1}, {0}}, 1},
      {"an erase clears the rest", {{0, 2, 1}, {2, 2, 2}, {0, kClear}, {0, 2, 3}, {1, 2, 4}}, 1},
      {"an erase first", {{0, kClear}, {0, 2, 1}}, 1},
      {"an erase last", {{3, 2}, {0, 2}, {0, kClear}}, 1},
      {"a command queues a due one", {{0, kQueueDue}, {1, 2}, {0, 2, 5}}, 1},
      {"a command queues one that waits", {{2, 2}, {0, kQueueOne}, {0, 2, 5}}, 1},
      {"queued ones queue more", {{0, kQueueTwo}, {0, kQueueDue}, {4, 2}}, 1},
      {"cleared, then fewer queued than the place reached", {{2, 2}, {3, 2}, {0, kClearThenQueue, 1}, {0, 2}}, 1},
      {"cleared, then more queued than the place reached",
       {{2, 2}, {0, 2}, {0, kClearThenQueue, 6}, {0, 2}, {1, 2}}, 1},
      {"cleared at the front, then queued", {{0, kClearThenQueue, 4}, {0, 2}}, 1},
      {"cleared and queued twice", {{5, 2}, {0, kClearThenQueue, 3}, {0, kClearThenQueue, 5}}, 1},
  };
  for (const Case& c : cases) {
    const Texts texts = TextsFor(c.commands);
    EXPECT_TRUE(RunQueue(c.commands, texts, c.step, false) == RunQueue(c.commands, texts, c.step, true)) << c.what;
  }
}

TEST(DelayedCommandOrder, ListsOfUnequalLengthRunAsBefore) {
  const Commands commands = {{0, 2, 1}, {2, 2, 2}, {0, 2, 3}, {1, 2, 4}, {0, 2, 5}};
  Texts texts = TextsFor(commands);
  for (size_t keep : {0u, 1u, 2u, 4u, 7u}) {
    Texts t = texts;
    // Five commands meet 0, 1, 2 or 4 texts, then 7, where resize fills the two places past the
    // end. The walk has to pair the lists without reading past the shorter one.
    t.resize(keep, {"extra"});
    EXPECT_TRUE(RunQueue(commands, t, 1, false) == RunQueue(commands, t, 1, true)) << keep;
  }
}

TEST(DelayedCommandOrder, RandomQueuesRunAsBefore) {
  std::mt19937 rng(67);
  const int acts[] = {kNothing, kNothing, kNothing, kClear, kQueueDue, kQueueOne, kQueueTwo, kClearThenQueue};
  for (int round = 0; round < 500; ++round) {
    Commands commands;
    const int count = static_cast<int>(rng() % 20);
    for (int i = 0; i < count; ++i) {
      const int frames = static_cast<int>(rng() % 5) - 2;
      // Three commands in four are of type 2, which leaves the queue alone. Of the rest, three
      // acts in eight do nothing either, so about 5 commands in 32 change the queue when they run.
      const int act = rng() % 4 == 0 ? acts[rng() % 8] : 2;
      // The third value, 0 to 11, is how many commands kClearThenQueue adds. With up to 19 in the
      // queue, the new list can end before or after the place the walk has reached.
      commands.push_back({frames, act, static_cast<int>(rng() % 12)});
    }
    const int step = 1 + static_cast<int>(rng() % 3);
    const Texts texts = TextsFor(commands);
    ASSERT_TRUE(RunQueue(commands, texts, step, false) == RunQueue(commands, texts, step, true)) << round;
  }
}

}  // namespace
