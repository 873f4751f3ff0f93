#include <string>

#include "catalogue/message_catalogue.h"
#include "runtime/error_report.h"
#include "text/text_services.h"

namespace {

// The main thread's services. Until the variable store, the databases and the picture list are bound
// here, values read as missing: numbers 0, strings "<<ERROR>>", pictures "<<NotFound>>".
class GameTextCodeServices final : public TextCodeServices {
 public:
  int GetNumber(int /*id*/) override { return 0; }
  int GetNumberOnMap(int /*id*/, int /*mapId*/) override { return 0; }
  std::string GetString(int /*id*/) override { return "<<ERROR>>"; }
  void SetNumber(int /*id*/, int /*value*/) override {}
  std::string GetTypeName(int /*database*/, int /*type*/) override { return "<<ERROR>>"; }
  std::string GetDataName(int /*database*/, int /*type*/, int /*data*/) override { return "<<ERROR>>"; }
  std::string GetPictureText(int /*number*/) override { return "<<NotFound>>"; }
  std::string GetErrorLocation() override { return std::string(); }
  void ReportError(std::string line1, std::string line2, std::string line3) override {
    ErrorReport(true, std::move(line1), std::move(line2), std::move(line3));
  }
  std::string Translate(std::string_view source) override { return MessageTranslate(source); }
};

}  // namespace

TextCodeServices& MainTextCodeServices() {
  static GameTextCodeServices services;
  return services;
}
