#pragma once

#include <map>
#include <string>
#include <vector>

// The one screen mask of the game: the kit's mask screen, filled with 0 or 1 or painted with mask
// images loaded by file name, switched on around the pictures and map layers that ask for it. The kit
// loses the mask screen with the graphics device, so every fill and image since the last clear is
// recorded (in final kit coordinates) and replayed by Redraw.
class Game_ScreenMask {
 public:
  // One recorded operation: a fill when x is kFillMarker (its value in mode), else a mask image drawn
  // at (x, y) in the kit's mask mode.
  struct Op {
    int x;
    int y;
    int mode;
  };
  static constexpr int kFillMarker = -9999;

  // The kit starts without a mask screen or mask images, so building the object needs no kit call
  // (the global is built before the kit exists).
  Game_ScreenMask() = default;

  void Create();
  // Releases every mask image; once the mask screen exists it is also emptied to 0.
  void Clear();
  void Fill(int value);
  // Paints a mask image (loaded once per clear) at (x, y) game pixels; centred 1 puts the image's
  // centre there. Modes 0 and 1 are the kit's mask draw modes; any other mode does nothing.
  void DrawImage(int x, int y, int mode, int centred, const std::string& fileName);
  // 1 switches masked drawing on, 0 and -1 off; nothing before the mask screen exists.
  void SetEnabled(int mode) const;
  // Builds the mask screen anew from the record (after the graphics device was restored).
  void Redraw();
  void RecordOperation(int type, int x, int y, int mode, const std::string& fileName);

  int created = 0;
  std::map<std::string, int> maskImages;  // handle per name as the game gave it; -1 a failed load
  std::vector<Op> recordedOps;
  std::vector<std::string> recordedNames;  // as long as recordedOps; empty for a fill
  int recording = 1;

 private:
  int LoadImage(const std::string& fileName);
};

extern Game_ScreenMask screenMask;

// The title point's part: every mask image released, the mask emptied and masked drawing off.
void ScreenMaskTitleReset();
// Installs the error report's switch that puts masked drawing off before it draws.
void ScreenMaskInstall();
