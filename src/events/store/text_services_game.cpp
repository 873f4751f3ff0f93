#include <string>

#include "catalogue/message_catalogue.h"
#include "data/game_database.h"
#include "media/pictures/game_picture_list.h"
#include "events/interpreter/event_location.h"
#include "events/store/game_variables.h"
#include "core/error_report.h"
#include "text/text_services.h"

namespace {

Game_Database& DatabaseOf(int database) {
  if (database == kTextCodeVariableDatabase) return variableDatabase;
  if (database == kTextCodeSystemDatabase) return systemDatabase;
  return userDatabase;
}

// The main thread's services: the game's variable store, the three databases, the error report and
// the message catalogue. The picture list is not bound yet; "\pic[" answers as for a missing picture.
class GameTextCodeServices final : public TextCodeServices {
 public:
  int GetNumber(int id) override { return gameVariables.GetNumber(id, 0, 0); }
  // On the main thread the map travels through the store's one-shot override, which the read clears.
  int GetNumberOnMap(int id, int mapId) override {
    gameVariables.mapOverride = mapId;
    return gameVariables.GetNumber(id, 0, 0);
  }
  std::string GetString(int id) override {
    std::string out;
    gameVariables.GetString(out, id, 0, 0);
    return out;
  }
  void SetNumber(int id, int value) override { gameVariables.SetNumber(id, value, 0); }
  std::string GetTypeName(int database, int type) override {
    std::string out;
    DatabaseOf(database).GetTypeName(out, type);
    return out;
  }
  std::string GetDataName(int database, int type, int data) override {
    std::string out;
    DatabaseOf(database).GetDataName(out, type, data, 0);
    return out;
  }
  std::string GetPictureText(int number) override { return pictureList.GetText(number); }
  std::string GetErrorLocation() override { return ErrorLocationText(); }
  // A text code's error is a play-time error of the game's events like any other: it takes their one
  // channel (the error report with saves flushed, or the sink a test or fuzz target installed).
  void ReportError(std::string line1, std::string line2, std::string line3) override {
    EventErrorReport(line1, line2, line3);
  }
  std::string Translate(std::string_view source) override { return MessageTranslate(source); }
};

}  // namespace

TextCodeServices& MainTextCodeServices() {
  static GameTextCodeServices services;
  return services;
}
