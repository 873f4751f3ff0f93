#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

// The images that pictures share: one entry per source name and split, in parallel lists. The cache
// owns every handle; pictures hold copies. A name a picture stops using is released, and the sweep at
// the end of each list update frees the images of released names that no picture shows.
class PictureImageCache {
 public:
  std::vector<std::string> cacheNames;
  std::vector<int> cacheSplitX, cacheSplitY;
  std::vector<int> cacheImages;
  std::vector<std::vector<int>> cacheCells;
  std::vector<int> cacheFlags;  // bit 0 movie, bit 1 looping movie
  std::vector<int> cacheImageWidth, cacheImageHeight, cacheCellWidth, cacheCellHeight;
  // The split counts the cells were cut with: the asked counts, or 1 x 1 after a split larger than
  // the image (the asked counts stay the key).
  std::vector<int> cacheCutX, cacheCutY;

  std::map<std::string, int> releasedNames;
  std::map<std::string, int> releasedBy;

  // Mode -1 claims a name; any other mode releases it (mode 0 also records the picture's number).
  void MarkUsed(int mode, int value, const std::string& name);
  // Frees the images of released names that no picture of the live list shows.
  void Sweep();
  // Drops every entry of the name and gives each picture that shows it a fresh image. Names are
  // compared in upper case, "\" read as "/", without the data folder or a leading "../".
  bool ReloadByName(const std::string& name);

  // The first entry of name and split, or -1.
  int Find(const std::string& name, int splitX, int splitY) const;
  // Appends an entry and returns its index.
  int Append(const std::string& name, int splitX, int splitY, int image, int flags, int width, int height);
  // Deletes the handles of entry i and removes it from every list.
  void Remove(int i);
  // The same for every entry marked in drop (one mark per entry), in one pass: the handles are
  // deleted in the order of the entries, as removing them one by one from the first would.
  void RemoveMarked(const std::vector<char>& drop);
  // Deletes every handle and empties the lists (the release maps stay until the next sweep).
  void Clear();
  int Count() const { return static_cast<int>(cacheNames.size()); }

 private:
  // Deletes the cells and the image of entry k (capture images belong to the system state).
  void DeleteHandles(size_t k);
  // Takes the marked entries out of every list, their handles already deleted.
  void CompactMarked(const std::vector<char>& drop);

  // The first entry of each name and split, so that a show finds its entry without walking the
  // lists. It covers the first indexedEntries_ entries; Append extends it and every removal drops
  // it, to be built again by the next Find.
  struct Key {
    std::string name;
    int splitX, splitY;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };
  mutable std::unordered_map<Key, int, KeyHash> index_;
  mutable int indexedEntries_ = -1;
};

extern PictureImageCache pictureImageCache;

// The form in which ReloadByName compares names.
std::string PictureNameKey(const std::string& name);
