// Writes the seed files of the data-file fuzz targets into the corpus folder given as the only
// argument (tests/fuzz/corpus): small valid files of every format in each header form.
#include <cstdio>
#include <string>

#include "datawriter/data_writer.h"

namespace {

// Entry 0 keeps every DataWriteOptions default, and entry 3 changes only the seeds. main uses the
// index both as the number in the seed file's name and to pick variants of single formats, so
// reordering the entries changes which combinations get written.
std::vector<DataWriteOptions> Forms() {
  std::vector<DataWriteOptions> forms(4);
  forms[1].form = DataHeaderForm::Scrambled;
  forms[1].seeds = {3, 5, 7};
  forms[1].utf8 = false;
  forms[2].form = DataHeaderForm::Ptk;
  forms[2].seeds = {11, 0, 2};
  forms[2].ptkBlock = {0x91, 1, 2};
  forms[3].seeds = {1, 1, 1};
  return forms;
}

// The path is built from folder, format and number: "tileset" with k = 2 goes to
// <corpus>/tileset/seed2. Two calls with the same name and k would write the same file.
bool Save(const std::string& corpus, const std::string& name, int k, const std::vector<uint8_t>& bytes) {
  return WriterSaveFile(corpus + "/" + name + "/seed" + std::to_string(k), bytes);
}

// The counts have to agree for the sample to be consistent: three item codes match two numbers
// plus one string in each row, as well as three item names, defaults and lists, and the two data
// names match the two rows. Both types share this content and differ only in dataNameMode.
Game_Database SampleDatabase() {
  Game_Database db;
  DbTypeContent t;
  t.itemCodes = {1000, 2000, 1001};
  t.rows.assign(2, DbDataRow());
  for (auto& row : t.rows) {
    row.numbers = {1, 2};
    row.strings = {"text"};
  }
  t.dataNameMode = 1;
  db.types = {t, t};
  db.types[1].dataNameMode = 2;
  DbTypeDef d;
  d.typeName = "T";
  d.itemNames = {"a", "b", "c"};
  d.dataNames = {"x", "y"};
  d.itemDefaults = {5, 0, 6};
  d.itemTexts.assign(3, "");
  d.itemTextLists.assign(3, {"p"});
  d.itemNumberLists.assign(3, {1});
  db.definitions = {d, d};
  return db;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_data_seeds <corpus folder>\n");
    return 2;
  }
  const std::string corpus = argv[1];
  bool ok = true;
  const auto forms = Forms();
  for (size_t k = 0; k < forms.size(); ++k) {
    const DataWriteOptions& o = forms[k];
    Game_BasicInfo info;
    info.texts[0] = "Seed";
    // Once a save has failed, the && skips every later one, so files already written stay and the
    // single message at the end covers them all.
    ok = ok && Save(corpus, "game_dat", static_cast<int>(k), GameDatWrite(info, o));

    std::vector<Game_CommonEvent> events(2);
    events[0].name = "E";
    events[0].commands.assign(2, EventCommand());
    events[0].commands[0].args = {201, 1};
    events[0].commands[0].strings = {"s"};
    events[0].commands[0].routes.emplace_back();
    events[0].commands[0].routes[0].steps.resize(1);
    events[0].commands[0].routes[0].steps[0].args = {1};
    CommonEventWriteOptions eo;
    // With four forms, k % 5 gives 0 to 3, so each form is paired with a different last section.
    eo.lastSection = static_cast<int>(k % 5);
    std::vector<uint8_t> ce = CommonEventFileWrite(events, o, eo);
    ce.insert(ce.begin(), 0);  // even first byte: CommonEvent.dat
    ok = ok && Save(corpus, "common_event", static_cast<int>(k), ce);

    std::vector<TilesetRecord> tilesets(1);
    tilesets[0].name = "T";
    ok = ok && Save(corpus, "tileset", static_cast<int>(k),
                    TilesetFileWrite(tilesets, static_cast<int>(k % 4) + 1, o));

    // The Ptk form (k = 2) has no map seed, which leaves map_file with seeds 0, 1 and 3.
    if (o.form != DataHeaderForm::Ptk) {
      MapFileRecord map;
      map.width = 3;
      map.height = 2;
      // Layers are indexed by column first: three columns (the width) of two tiles (the height).
      for (auto& layer : map.layers) layer.assign(3, std::vector<int32_t>(2, 5));
      map.events.resize(2);
      map.events[0].id = 4;
      map.events[1].id = 1;
      map.events[1].pages.resize(2);
      map.events[1].pages[0].conditions.ops[0] = 0x21;
      ok = ok && Save(corpus, "map_file", static_cast<int>(k), MapFileWrite(map, o, k != 3));
    }

    const DatabaseFiles db = DatabaseWrite(SampleDatabase(), o, k == 3 ? 0xC0 : 0xC2);
    // Both database files go into one seed, with the size of dat in front so a reader can tell
    // where dat ends and project begins.
    ByteWriter joined;
    joined.Int32(static_cast<int32_t>(db.dat.size()));
    joined.Bytes(db.dat.data(), db.dat.size());
    joined.Bytes(db.project.data(), db.project.size());
    ok = ok && Save(corpus, "database", static_cast<int>(k), joined.bytes);
  }

  std::vector<Game_CommonEvent> inserted(1);
  inserted[0].name = "I";
  std::vector<uint8_t> common = CommonEventInsertFileWrite(inserted, true);
  common.insert(common.begin(), 7);  // odd first byte: a ".common" insert
  // Number 9 keeps clear of the 0 to 3 that the loop used in this folder.
  ok = ok && Save(corpus, "common_event", 9, common);

  std::vector<EventCommand> list(3);
  list[1].args = {201, 0, 5};
  list[1].routes.emplace_back();
  list[1].routes[0].steps.resize(2);
  list[1].routes[0].steps[1].text = "ab";
  ByteWriter commands;
  CommandListWrite(commands, list);
  ok = ok && Save(corpus, "event_command", 0, commands.bytes);

  // The texts cover doubled quotes, empty fields, a line break inside quotes, control bytes, a
  // last line without a line end, and a UTF-8 byte order mark followed by bytes that are not
  // UTF-8. A hex escape takes in every hex digit after it, so the character that follows one must
  // not be such a digit.
  const std::string csv[] = {"\"a\",\"b\",\r\n5,\"x\"\"y\",z,,\r\n", "h\n1,\"a\nb\",\x01\x03\x05\x06,2,3\n9",
                             "\xEF\xBB\xBFh\n\"\x93\xFA\",,,,\n"};
  for (int k = 0; k < 3; ++k) {
    ok = ok && Save(corpus, "database_csv", k, std::vector<uint8_t>(csv[k].begin(), csv[k].end()));
  }

  // Save parts: a route (even mode byte) and a variable database (odd).
  saveStream.BeginWrite(0);
  // The save writers take no target and append to the global saveStream, so each part begins with
  // BeginWrite and its mode byte. The bytes up to position are copied out before the stream is
  // used again or released.
  saveStream.WriteByte(4);
  list[1].routes[0].WriteSave();
  ok = ok && Save(corpus, "save_parts", 0,
                  std::vector<uint8_t>(saveStream.buffer.begin(), saveStream.buffer.begin() + saveStream.position));
  saveStream.BeginWrite(0);
  saveStream.WriteByte(5);
  SampleDatabase().DatabaseSaveVariable();
  ok = ok && Save(corpus, "save_parts", 1,
                  std::vector<uint8_t>(saveStream.buffer.begin(), saveStream.buffer.begin() + saveStream.position));
  saveStream.Release();
  if (!ok) {
    std::fprintf(stderr, "make_data_seeds: cannot write below %s\n", corpus.c_str());
    return 1;
  }
  return 0;
}
