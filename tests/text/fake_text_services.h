/*
 * Answers the text code's questions about the game from maps that a test fills in, and keeps a log
 * the test can check afterwards. A getter looks its key up and gives a fixed fallback on a miss,
 * so an unset value never stops a test. Writes and error reports are only appended to lists. Two
 * helpers serve the tests themselves: one builds strings from raw byte values, the other changes
 * an int for the length of a scope.
 */
#pragma once

#include <array>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "text/text_services.h"

// Services of a tiny game: values live in maps, every read and report is recorded.
class FakeTextCodeServices : public TextCodeServices {
 public:
  std::map<int, int> numbers;
  std::map<int, std::string> strings;
  std::map<std::pair<int, int>, std::string> typeNames;                // (database, type)
  std::map<std::tuple<int, int, int>, std::string> dataNames;          // (database, type, data)
  std::map<int, std::string> pictures;
  std::vector<std::array<std::string, 3>> reports;
  std::vector<std::pair<int, int>> numberWrites;
  std::vector<std::pair<int, int>> mapReads;  // (id, map id) of self-variable reads
  std::vector<int> idsRead;
  std::string location = "LOC";

  int GetNumber(int id) override {
    idsRead.push_back(id);
    auto it = numbers.find(id);
    return it == numbers.end() ? 0 : it->second;
  }
  // The map id is only logged; the value comes from the shared numbers map, and the call through
  // GetNumber adds the id to idsRead as well.
  int GetNumberOnMap(int id, int mapId) override {
    mapReads.emplace_back(id, mapId);
    return GetNumber(id);
  }
  std::string GetString(int id) override {
    idsRead.push_back(id);
    auto it = strings.find(id);
    return it == strings.end() ? "<<ERROR>>" : it->second;
  }
  // The numbers map stays as it was, so a later GetNumber still gives the old value.
  void SetNumber(int id, int value) override { numberWrites.emplace_back(id, value); }
  std::string GetTypeName(int database, int type) override {
    auto it = typeNames.find({database, type});
    return it == typeNames.end() ? "<<ERROR>>" : it->second;
  }
  std::string GetDataName(int database, int type, int data) override {
    auto it = dataNames.find({database, type, data});
    return it == dataNames.end() ? "<<ERROR>>" : it->second;
  }
  std::string GetPictureText(int number) override {
    auto it = pictures.find(number);
    return it == pictures.end() ? "<<NotFound>>" : it->second;
  }
  std::string GetErrorLocation() override { return location; }
  void ReportError(std::string line1, std::string line2, std::string line3) override {
    reports.push_back({std::move(line1), std::move(line2), std::move(line3)});
  }
  std::string Translate(std::string_view source) override { return std::string(source); }
};

// Bytes written as numbers, for escapes: Bytes({0x01, 0x02, 0x01}) + "x".
inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  // Appending one char at a time keeps zero bytes, which a C string would end at.
  for (int b : bytes) out += static_cast<char>(static_cast<unsigned char>(b));
  return out;
}

// Sets a runtime global for one test and puts the old value back.
class ScopedInt {
 public:
  // saved_ is read in the initializer list, before the body overwrites the target, which must
  // outlive this object.
  ScopedInt(int& target, int value) : target_(target), saved_(target) { target_ = value; }
  ~ScopedInt() { target_ = saved_; }
  ScopedInt(const ScopedInt&) = delete;
  ScopedInt& operator=(const ScopedInt&) = delete;

 private:
  int& target_;
  int saved_;
};
