#include "media/screen/screen_mask.h"

#include <algorithm>
#include <cstdint>

#include "catalogue/message_catalogue.h"
#include "core/error_report.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "platform/base/kit_numbers.h"
#include "platform/graphics/kit_graphics.h"

Game_ScreenMask screenMask;

void Game_ScreenMask::RecordOperation(int type, int x, int y, int mode, const std::string& fileName) {
  if (recording <= 0) return;
  if (type == -1) {
    recordedOps.clear();
    recordedNames.clear();
    recordedOps.push_back({kFillMarker, -1, mode});
    recordedNames.emplace_back();
  } else if (type == 1) {
    recordedOps.push_back({x, y, mode});
    recordedNames.push_back(fileName);
  }
}

void Game_ScreenMask::Create() {
  DxMaskScreenCreate();
  created = 1;
  RecordOperation(-1, -1, -1, 0, "");
}

void Game_ScreenMask::Clear() {
  // Mask handles are released one by one through the kit's handle deleter (a file close would leave
  // them alive).
  for (const auto& [name, handle] : maskImages)
    if (handle != -1) DxHandleDelete(handle, 0);
  maskImages.clear();
  if (created != 1) return;
  DxMaskScreenFill(0);
  RecordOperation(-1, -1, -1, 0, "");
}

void Game_ScreenMask::Fill(int value) {
  if (created == 0) Create();
  DxMaskScreenFill(value);
  RecordOperation(-1, -1, -1, value, "");
}

int Game_ScreenMask::LoadImage(const std::string& fileName) {
  auto found = maskImages.find(fileName);
  if (found != maskImages.end()) return found->second;
  // The name may come from a string the player typed: a name that could leave the data folder is
  // refused and reported like a missing file.
  int handle = -1;
  if (IsSafeRelativePath(0, fileName)) handle = DxMaskLoad((dataPath + fileName).c_str());
  maskImages[fileName] = handle;
  if (handle == -1) {
    EventErrorReport(MessageTranslate("■LoadGraphic error:以下のファイルが見つかりません"), fileName,
                     MessageTranslate("ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"));
  }
  return handle;
}

void Game_ScreenMask::DrawImage(int x, int y, int mode, int centred, const std::string& fileName) {
  if (created == 0) Create();
  const int handle = LoadImage(fileName);
  // 64 bits until the position is final: a game position near the int limits times the scale, less
  // half the size, must not wrap around to the other side of the screen.
  int64_t px = int64_t{x} * screenScale, py = int64_t{y} * screenScale;
  if (centred == 1) {
    int w = 0, h = 0;
    DxMaskGetSize(&w, &h, handle);
    px -= w / 2;
    py -= h / 2;
  }
  // -9999 marks a fill in the record, so no image may be recorded there.
  const int drawX = std::max(SaturateInt(px), -9998), drawY = SaturateInt(py);
  if (mode != 0 && mode != 1) return;
  DxMaskDraw(drawX, drawY, handle, mode);
  RecordOperation(1, drawX, drawY, mode, fileName);
}

void Game_ScreenMask::SetEnabled(int mode) const {
  if (created != 1) return;
  if (mode == -1 || mode == 0) {
    DxMaskScreenEnable(0);
  } else if (mode == 1) {
    DxMaskScreenEnable(1);
  }
}

void Game_ScreenMask::Redraw() {
  recording = 0;
  // The restore took the handles with it; the kit's lists are emptied all the same.
  maskImages.clear();
  DxMaskScreenDelete();
  DxMaskDeleteAll();
  created = 0;
  Create();
  for (size_t i = 0; i < recordedOps.size(); ++i) {
    const Op& op = recordedOps[i];
    if (op.x == kFillMarker) {
      Fill(op.mode);
    } else {
      // Recorded positions are final kit coordinates: no scaling or centring again.
      DxMaskDraw(op.x, op.y, LoadImage(recordedNames[i]), op.mode);
    }
  }
  recording = 1;
}

void ScreenMaskTitleReset() {
  screenMask.Clear();
  DxMaskScreenEnable(0);
}

namespace {

void MaskOff() { screenMask.SetEnabled(0); }

}  // namespace

void ScreenMaskInstall() {
  if (errorReportMaskOffHook == nullptr) errorReportMaskOffHook = &MaskOff;
}
