#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/pictures/game_picture.h"

// Every picture of the game, sorted by number with unique numbers, with a small bucket index over the
// numbers. The picture commands reach pictures only through its range operations.
class Game_PictureList {
 public:
  std::vector<Game_Picture> pictures;
  int indexedCount = 0;
  int bucketKeys[31] = {};
  int scanIndex = 0;

  Game_PictureList() { Reset(false); }

  // Empties the list; with freeImages also every image of the picture image cache.
  void Reset(bool freeImages);
  // The first position whose number is at least `number` (the count when none).
  int FindIndex(int number) const;
  void RebuildIndex();
  // Once per frame: updates every picture, drops the erased ones, sweeps the image cache.
  void Update();
  bool Save() const;
  bool Load(bool loadImages);

  // The text of a string picture, else the source name; "<<NotFound>>" when there is no such picture.
  std::string GetText(int number) const;

  // Shows on every number of the range (a warning from 10,000 numbers on). mode 4 when asWindow.
  void ShowRangeFromText(int first, int last, const std::string& text, int splitX, int splitY, int x,
                         int y, int pattern, int opacity, int options, int frames, int zoomX,
                         int zoomY, int angle, int anchor, int colour, int delay, bool relative,
                         bool asWindow);
  void ShowRangeFromFile(int first, int last, const std::string& name, int splitX, int splitY, int x1, int y1,
                         int x2, int y2, int x3, int y3, int x4, int y4, int pattern, int opacity, int options,
                         int frames, int zoomX, int zoomY, int angle, int anchor, int colour, int delay,
                         bool relative);
  void ShowRangeString(int first, int last, const std::string& text, int x, int y, int pattern, int opacity,
                       int options, int frames, int zoomX, int zoomY, int angle, int anchor, int colour, int delay,
                       bool relative);
  // Operations on the existing pictures of a range.
  void MoveRange(int first, int last, int x, int y, int pattern, int opacity, int blend, int frames, int zoomX,
                 int zoomY, int angle, int colour, int delay, bool relative);
  void MoveRangeEx(int first, int last, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                   int pattern, int opacity, int blend, int frames, int zoomX, int zoomY, int angle, int colour,
                   int delay, bool relative);
  void EraseRange(int first, int last, int frames, int delay, int colour);
  void ClearDelayedRange(int first, int last);
  // Sub-types 15 and 16 copy and move picture a onto the range, 1001 and 1002 switch the mask on and
  // off; the others are the pictures' own effects.
  void EffectRange(int first, int last, int kind, int a, int b, int c, int frames);
  void CopyRange(int first, int last, int source, bool move);
  // A picture's property; -1 (0 for info 9) when there is no such picture.
  int GetInfo(int number, int info);

  // Rebuilds the picture images: mode 0 in place after a lost graphics device, mode 1 with new
  // handles after a screen-mode change (every picture takes its entry's new handles).
  void ReloadImages(int mode);

  // Draws the pictures of one layer: -2 numbers up to -100000, -1 up to -1, 0 up to 99999, 1 above.
  void DrawLayer(int layer);

  // The most pictures the list holds: the save's count is 16 bits.
  static constexpr int kMaxPictures = 32767;

 private:
  // Gives every number from first up to last a picture, in one pass: `at` is the first position
  // numbered first or above; a number without a picture takes a new default one while the list has
  // room. Returns how many numbers from first on have a picture now (they sit in order from `at`);
  // *blocked is the first number that found the list full, else last + 1. fresh, when given, marks
  // the new pictures among them.
  int64_t OpenRange(int at, int first, int last, int64_t* blocked, std::vector<char>* fresh);
  // The show walk over a range: op on every number's picture, found or inserted.
  template <typename F>
  void ShowWalk(int first, int last, F&& op);
  bool fullWarned_ = false;
};

extern Game_PictureList pictureList;

// Stamps the show or move location of the command now running into a picture.
void StampShown(Game_Picture& picture);
void StampMoved(Game_Picture& picture);
