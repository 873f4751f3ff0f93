/*
 * Checks how font names turn into faces, how fonts registered for the process join and leave that
 * lookup, and how long a font handle lives. Lookup runs against the fixture folder, so results do
 * not depend on the host's fonts. A typical test asks whether a name exists, registers or creates
 * something, then measures text to see which face was really used. Registered fonts and handles
 * outlive a test body, so the fixture clears both after each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "archive/pack_folder.h"
#include "font_fixture.h"
#include "platform/files/kit_file.h"
#include "platform/fonts/font_text.h"
#include "platform/fonts/kit_font.h"

namespace {

class FontLookup : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { UseFixtureFonts(); }
  // Some tests end with a font still registered or handles still open. Left in place, "DejaVu Sans
  // Mono" would already exist when a later test expects 0 for it.
  void TearDown() override {
    KitFontRemovePrivateAll();
    DxFontDeleteAll();
  }
};

// A name exists when its own family or a target of its alias is installed. "Arial" gives 1 through
// DejaVu Sans, while "Malgun Gothic" has an alias but gives 0 because no target is present.
TEST_F(FontLookup, InstalledFamiliesAndAliasesExistUnknownNamesDoNot) {
  struct Case {
    const char* name;
    int exists;
  };
  const Case cases[] = {
      {"DejaVu Sans", 1},          // installed
      {"dejavu  sans", 1},         // case and spaces do not matter
      {"Noto Sans CJK JP", 1},
      {"Arial", 1},                // alias -> DejaVu Sans
      {"Tahoma", 1},
      {"MS Gothic", 1},            // alias -> Noto Sans CJK JP
      {"ＭＳ ゴシック", 1},
      {"Meiryo", 1},
      {"Yu Gothic UI", 1},
      {"MS Mincho", 1},            // falls through to the sans target
      {"Malgun Gothic", 0},        // alias whose targets are not installed
      {"Microsoft YaHei", 0},
      {"Times New Roman", 0},
      {"No Such Family", 0},       // fontconfig would offer a closest match: still no
      {"DejaVu", 0},               // a prefix is not the family
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DxFontNameExists(c.name, -1), c.exists) << c.name;
  EXPECT_EQ(DxFontNameExists(nullptr, 7), 0);
  EXPECT_EQ(DxFontNameExists("MS Gothic", 7), 1);
}

TEST_F(FontLookup, AliasesResolveToTheirTargetsFace) {
  EXPECT_EQ(kit::font::ResolveFace("Arial"), kit::font::ResolveFace("DejaVu Sans"));
  EXPECT_EQ(kit::font::ResolveFace("ＭＳ ゴシック"), kit::font::ResolveFace("Noto Sans CJK JP"));
  // Guards the two equalities above: a lookup that returned one face for every name would pass
  // them but fail here.
  EXPECT_NE(kit::font::ResolveFace("Arial"), kit::font::ResolveFace("MS Gothic"));
  // An unknown name still gives a usable handle with the closest font.
  int handle = DxFontCreate("No Such Family", 16, 5, 0, 7, 0, 0, -1);
  // Creation is more lenient than DxFontNameExists, which gives 0 for this same name, so a valid
  // handle does not prove that the family was found.
  EXPECT_GT(handle, 0);
  EXPECT_EQ(DxFontGetDrawFlag(handle), 1);
  EXPECT_GT(DxTextGetWidthWithFont("A", -1, handle, 0), 0);
}

TEST_F(FontLookup, PrivateFontsResolveFirstAndCanBeRemoved) {
  // The family must be absent first, so that the 1 after registration can come only from the
  // private file.
  EXPECT_EQ(DxFontNameExists("DejaVu Sans Mono", -1), 0);
  ASSERT_TRUE(KitFontRegisterPrivateFile(PrivateFontPath().c_str()));
  EXPECT_EQ(DxFontNameExists("DejaVu Sans Mono", -1), 1);
  EXPECT_EQ(DxFontNameExists("DejaVu Sans Mono", 7), 1);
  // A monospaced font: every ASCII character has the same advance.
  int handle = DxFontCreate("DejaVu Sans Mono", 20, 5, 0, 7, 0, 0, -1);
  ASSERT_GT(handle, 0);
  // In a proportional font "iiii" is narrower than "WWWW", so equal widths show that the handle
  // did not fall back to such a face.
  EXPECT_EQ(DxTextGetWidthWithFont("iiii", -1, handle, 0), DxTextGetWidthWithFont("WWWW", -1, handle, 0));
  EXPECT_TRUE(KitFontRemovePrivate(PrivateFontPath().c_str()));
  EXPECT_FALSE(KitFontRemovePrivate(PrivateFontPath().c_str()));
  EXPECT_EQ(DxFontNameExists("DejaVu Sans Mono", -1), 0);
  // The handle made while it was registered keeps drawing with it.
  EXPECT_EQ(DxTextGetWidthWithFont("iiii", -1, handle, 0), DxTextGetWidthWithFont("WWWW", -1, handle, 0));
}

TEST_F(FontLookup, PrivateFontsFromMemoryAsReadFromAnArchive) {
  std::ifstream in(PrivateFontPath(), std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened leaves the vector empty; stopping here keeps that apart from a
  // refused font.
  ASSERT_FALSE(bytes.empty());
  ASSERT_TRUE(KitFontRegisterPrivateMemory("Data/Fonts/mono.ttf", bytes.data(), bytes.size()));
  EXPECT_EQ(DxFontNameExists("DejaVu Sans Mono", -1), 1);
  KitFontRemovePrivateAll();
  EXPECT_EQ(DxFontNameExists("DejaVu Sans Mono", -1), 0);
}

TEST_F(FontLookup, PrivateFontFileInsideAnArchive) {
  pyrel_test::TempDir game;
  std::ifstream in(PrivateFontPath(), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  game.Write("Data/Fonts/mono.ttf", bytes);
  std::string root = game.path().string(), error;
  ASSERT_TRUE(PackFolder(root + "/Data", root + "/Data.yarb", 10, "", &error)) << error;
  // With the loose folder gone, the path registered below can be found only inside Data.yarb.
  std::filesystem::remove_all(game.path() / "Data");
  DxArchiveSetEnabled(1);
  DxArchiveSetExtension("yarb");
  // The key is derived from the same 10 and "" that PackFolder was given; the two calls must stay
  // in step.
  DxArchiveSetKey(PackKeyFor(10, "").c_str());
  ASSERT_TRUE(KitFontRegisterPrivateFile((root + "/Data/Fonts/mono.ttf").c_str()));
  EXPECT_EQ(DxFontNameExists("DejaVu Sans Mono", -1), 1);
  EXPECT_TRUE(KitFontRemovePrivate((root + "/Data/Fonts/mono.ttf").c_str()));
  EXPECT_EQ(DxFontNameExists("DejaVu Sans Mono", -1), 0);
  KitFileCacheClear();
}

TEST_F(FontLookup, BrokenOrMissingFontFilesAreRefused) {
  const char junk[] = "this is not a font file at all";
  EXPECT_FALSE(KitFontRegisterPrivateMemory("junk.ttf", junk, sizeof junk));
  EXPECT_FALSE(KitFontRegisterPrivateMemory("empty.ttf", junk, 0));
  EXPECT_FALSE(KitFontRegisterPrivateMemory(nullptr, junk, sizeof junk));
  EXPECT_FALSE(KitFontRegisterPrivateFile("/nonexistent/folder/font.ttf"));
  EXPECT_FALSE(KitFontRegisterPrivateFile(""));
  EXPECT_FALSE(KitFontRegisterPrivateFile(nullptr));
  // A refused registration leaves no entry under its name, so there is nothing to remove.
  EXPECT_FALSE(KitFontRemovePrivate("junk.ttf"));
  // A name refused once can be registered with good bytes afterwards.
  std::ifstream in(PrivateFontPath(), std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(KitFontRegisterPrivateMemory("junk.ttf", bytes.data(), bytes.size()));
  EXPECT_EQ(DxFontNameExists("DejaVu Sans Mono", -1), 1);
}

TEST_F(FontLookup, HandlesAreLiveUntilDeleted) {
  int a = DxFontCreate("MS Gothic", 24, 5, 34, 7, 0, 0, -1);
  int b = DxFontCreate("Arial", 12, 5, 35, 7, 2, 0, -1);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_NE(a, b);
  // Font handles stay out of the graphics kit's handle ranges.
  EXPECT_GE(a, kit::font::kFirstFontHandle);
  EXPECT_EQ(DxFontIsValid(a), 1);
  EXPECT_EQ(DxFontGetDrawFlag(b), 1);
  EXPECT_EQ(DxFontDelete(a), 0);
  EXPECT_EQ(DxFontDelete(a), -1);
  EXPECT_EQ(DxFontIsValid(a), 0);
  EXPECT_EQ(DxFontGetDrawFlag(a), 0);
  // Width reports a dead handle as -1, not 0, because 0 is a real width, that of empty text.
  EXPECT_EQ(DxTextGetWidthWithFont("A", -1, a, 0), -1);
  EXPECT_EQ(DxFontDeleteAll(), 0);
  EXPECT_EQ(DxFontIsValid(b), 0);
  EXPECT_EQ(DxFontIsValid(0), 0);
  EXPECT_EQ(DxFontIsValid(-1), 0);
  // Out-of-range arguments are clamped, not refused; size 0 is refused.
  EXPECT_GT(DxFontCreate("Arial", 1000, 99, 35, 7, 50, 0, -1), 0);
  // Size 0 does not mean "use the default"; -1 does that.
  EXPECT_EQ(DxFontCreate("Arial", 0, 5, 0, 7, 0, 0, -1), -1);
}

}  // namespace
