#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Game_Map;

// The images of the current tileset (the base chips and the 31 autotiles, through the image cache)
// and the drawing of the map's three tile layers in three priority passes: pass 0 below the
// characters, pass 1 one map row at a time among them, pass 2 above them.
class TilesetGraphics {
 public:
  static constexpr int kTable = 200;  // side of the per-cell drawn-layer table

  struct Span {
    int firstCol = -99999, firstRow = 0, endCol = 0, endRow = 0, colOffset = 0, rowOffset = 0;
  };

  TilesetGraphics();

  void Reload();
  void LoadImages();
  void DrawLayer(int pass, int mapRow);
  int GetTilePiece(int kind, int a, int x, int y, int layer, bool quarters) const;

  // The visible span of this frame; computed by the first call after InvalidateSpan.
  const Span& VisibleSpan();
  void InvalidateSpan() { span_.firstCol = -99999; }
  // Lowers the first row of this frame's span to at most -1, so that characters standing just above
  // the screen are sorted in with rows of their own; returns the first row.
  int LowerFirstRow();
  // The cell (1-based, in the autotile's entry) of a quarter of autotile image k (0 to 30) showing
  // pattern digit d; 0 when the autotile draws nothing there.
  int AutotileQuarterCell(int k, int digit, int qx, int qy) const;

  std::string baseImageName;
  std::vector<std::string> autotileImageNames = std::vector<std::string>(31);
  int baseEntry = -1;  // image-cache entry of the base image, -1 none
  std::vector<int> autotileEntries = std::vector<int>(31, -1);
  std::vector<int> autotileFrames = std::vector<int>(31, 0);
  std::vector<uint8_t> autotileLoaded = std::vector<uint8_t>(31, 0);
  std::vector<uint8_t> priorities;
  int animStep = 0;
  std::vector<int> drawnLayer = std::vector<int>(kTable * kTable, -1);
  int drawScrollX = 0, drawScrollY = 0;
  int cacheGeneration = -1;  // the image cache's generation when the entries above were taken

  // The image-list mode (system value 121 at 1): one entry per element of the system state's
  // map-setting lists; chip c draws entry c + 33, autotile n entry n.
  struct ListEntry {
    int image = -1;           // image-cache entry, -1 none
    int width = 0, height = 0;  // of one frame
    int frames = 1, wait = 1, offsetX = 0, offsetY = 0;
  };
  std::vector<ListEntry> listEntries;
  std::vector<int> listDrawnLayer = std::vector<int>(kTable * kTable, -1);
  // Per visible cell (table coordinates): the first table column at or after it whose cell holds a
  // tile on some layer, kTable when none; rebuilt when the view's top-left cell or the tiles change.
  std::vector<int> emptyRuns = std::vector<int>(kTable * kTable, kTable);

 private:
  int Priority(int flagIndex) const;
  int CellHandle(int entry, int cell) const;
  void DrawPiece(int handle, int x, int y, int w, int h);
  void LoadListImages();
  void DrawLayerImageList(int pass, int mapRow);
  void BuildEmptyRuns(int firstCol, int colCount, int firstRow, int rowCount);
  void ReportNegativeTile(int id, int layer, int mx, int my);
  // The tile of one layer at a map cell (reporting a negative one); false when the layer has no cell.
  bool LayerTile(const Game_Map& map, int layer, int mx, int my, int& id);
  Span span_;
  int loadedMode_ = 0;  // the drawing mode the images were loaded for
  struct RunsKey {
    int mapId = -2, width = 0, height = 0, mapX = 0, mapY = 0, firstCol = 0, colCount = 0, firstRow = 0, rowCount = 0;
    bool operator==(const RunsKey&) const = default;
  } runsKey_;
};

extern TilesetGraphics tilesetGraphics;
