/*
 * Turns an integer id into the place it names and reads or writes it there: a cell of this store's
 * tables, a system value, a field of a character or a database cell. The accessors are chains of
 * range checks, so the range picks the target and the lower digits the index inside it. A missing
 * cell reads as a default, while a write to one may grow the table, be dropped or report an error,
 * depending on the range. SlotPointer hands out raw cell addresses for repeated use. Save and Load
 * must walk the tables in the same order.
 */
#include "events/store/game_variables.h"

#include <deque>
#include <unordered_map>

#include "catalogue/message_catalogue.h"
#include "data/common_event.h"
#include "data/data_notice.h"
#include "data/data_reader.h"
#include "data/game_basic_info.h"
#include "events/store/game_system.h"
#include "data/save_stream.h"
#include "events/store/db_link.h"
#include "events/interpreter/event_location.h"
#include "events/interpreter/event_text.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "events/store/pending_commands.h"
#include "core/game_random.h"
#include "core/runtime_state.h"
#include "text/old_text_codes.h"

Game_Variables gameVariables;
// Constant-initialised, so it already holds 1 when the constructor of the global store above runs
// Reset and increments it.
uint32_t variableLayoutGeneration = 1;

namespace {

constexpr int kMaxSelfMaps = Game_Variables::kMaxSelfMaps;
constexpr int kSelfSlots = 10;
constexpr int kCommonSlots = 100;
// String slots 5-9 of a common event live in their own table at index slot - 5, so slot 7 is entry
// 2.
constexpr int kCommonStrings = 5;

// Gives the size as an int so that decoded indexes compare with it without a signed/unsigned mix.
int SizeOf(const auto& v) { return static_cast<int>(v.size()); }

// A decoded database address. A null db means the id lies in no database range; type, data and
// item are plain digits of the id and have not been checked against the database.
struct DbId {
  Game_Database* db;
  int type, data, item;
  const char* name;  // for error texts
};

// Splits an id by its decimal digits: 1,102,000,305 has base 1,100,000,000 and gives type 2, data
// 3, item 5. The range 1,200,000,000 - 1,299,999,999 belongs to no database and leaves db null.
DbId DecodeDb(int id, Game_Database* given) {
  DbId r{nullptr, 0, 0, 0, ""};
  int base = 0;
  if (id >= 1000000000 && id <= 1099999999) {
    base = 1000000000, r.db = DbUser(), r.name = "ユーザDB";
  } else if (id >= 1100000000 && id <= 1199999999) {
    // A database passed by the caller stands in for the variable database alone; user and system
    // ids go to the global ones whatever was passed.
    base = 1100000000, r.db = given ? given : DbVariable(), r.name = "可変DB";
  } else if (id >= 1300000000 && id <= 1399999999) {
    base = 1300000000, r.db = DbSystem(), r.name = "システムDB";
  } else {
    return r;
  }
  r.type = (id - base) / 1000000;
  r.data = (id % 1000000) / 100;
  r.item = id % 100;
  return r;
}

// Old data grows a variable-database type on reads too (the global database only).
void GrowOldVariableDbForRead(int id, Game_Database* given, const DbId& d) {
  if (given || !(id >= 1100000000 && id <= 1199999999) || dataVersion >= 319 || !d.db) return;
  // A row is added only to a type that exists. Reading data 7 of a type with 5 rows leaves it with
  // 8.
  if (d.type < DbTypeCount(d.db) && DbDataCount(d.db, d.type) <= d.data) DbResizeType(d.db, d.type, d.data + 1);
}

// Unlike the read form, this applies to each of the three databases, to a passed one too, and at
// any data version. A type that does not exist is not created, so the write that follows has to
// cope with that.
void GrowForWrite(const DbId& d) {
  if (d.db && d.type < DbTypeCount(d.db) && DbDataCount(d.db, d.type) <= d.data)
    DbResizeType(d.db, d.type, d.data + 1);
}

// Drops the last digit, which is the field, and returns the number FindEvent or PlayerOrFollower
// expects: 9,100,123 is event 12, 9,180,003 the player (-2) and 9,180,021 follower 2 (-4). The
// caller must have limited id to 9,100,000 - 9,189,999.
int CharacterWho(int id) {
  // 9,100,000 - 9,179,999: map events; 9,180,000 - 9,189,999: 0 player, k follower k.
  if (id < 9180000) return (id % 9100000) / 10;
  const int k = (id % 9180000) / 10;
  return k == 0 ? -2 : -2 - k;
}

// Fields 0 and 1 are fields 2 and 3 halved toward zero, so x = 7 reads as 3 and x = -1 as 0. Field
// 9 is the graphic name, a string, and falls to the default.
int ReadCharacterField(const Game_Character& c, int field) {
  switch (field) {
    case 0: return c.x / 2;
    case 1: return c.y / 2;
    case 2: return c.x;
    case 3: return c.y;
    case 4: return c.height;
    case 5: return c.pageOptions.empty() ? 0 : c.pageOptions[0];
    case 6: return c.direction;
    case 7: return c.pixelShiftX;
    case 8: return c.pixelShiftY;
    default: return 0;
  }
}

// Limits the value to 1-9 and turns 5, which is no direction, into 2. Without eight-direction
// graphics the odd values must go as well, and the two kinds of character differ there: 7 becomes
// 2 for a map event but 8 for the player or a follower.
void WriteDirection(Game_Character& c, int value, bool isMapEvent) {
  int d = value < 1 ? 1 : (value > 9 ? 9 : value);
  if (isMapEvent) {
    if (!c.eightDirChips && (d & 1)) d = 2;
    else if (d == 5) d = 2;
  } else if (!c.eightDirChips) {
    if (d == 1 || d == 3 || d == 5) d = 2;
    else if (d == 7 || d == 9) d = 8;
  } else if (d == 5) {
    d = 2;
  }
  c.direction = static_cast<uint16_t>(d);
}

void WriteCharacterField(Game_Character& c, int field, int value, bool isMapEvent) {
  // Fields 5 and 6 of a map event take its page's look first, so the write is not undone by it.
  if (isMapEvent && (field == 5 || field == 6)) c.RefreshPage(true);
  switch (field) {
    // The product is formed in 64 bits, so a large value is not already wrapped when SaturateInt
    // narrows it. Writing 3 stores x = 6, which field 0 reads back as 3.
    case 0: c.x = SaturateInt(2LL * value); break;
    case 1: c.y = SaturateInt(2LL * value); break;
    case 2: c.x = value; break;
    case 3: c.y = value; break;
    case 4: c.height = value; break;
    case 5:
      if (c.pageOptions.empty()) c.pageOptions.resize(1);
      // Only the low byte is kept: writing 256 stores 0.
      c.pageOptions[0] = static_cast<uint8_t>(value & 0xFF);
      break;
    case 6: WriteDirection(c, value, isMapEvent); break;
    // The shift is not assigned but reached by a relative move: with a shift of 3, writing 10
    // moves by 7. The difference is taken in 64 bits because two ints can lie further apart than
    // an int holds.
    case 7: c.MoveByPixels(SaturateInt(static_cast<int64_t>(value) - c.pixelShiftX), 0); break;
    case 8: c.MoveByPixels(0, SaturateInt(static_cast<int64_t>(value) - c.pixelShiftY)); break;
    default: break;
  }
}

}  // namespace

Game_Variables::Game_Variables() { Reset(); }

// A copy has storage of its own from which no cell has been handed out yet, so the layout counter
// stays as it is. The fields are listed by hand here and in operator=; a new field has to be added
// to both or copies lose it.
Game_Variables::Game_Variables(const Game_Variables& other)
    : gameSystem(other.gameSystem),
      mapOverride(other.mapOverride),
      selfVariables(other.selfVariables),
      variableArrays(other.variableArrays),
      stringVariables(other.stringVariables),
      commonSelfNumbers(other.commonSelfNumbers),
      commonSelfStrings(other.commonSelfStrings) {}

// Overwriting the tables can move or free cells that fast commands still point at, hence the bump.
// Self-assignment moves nothing and skips it. The gameSystem pointer is copied, so both stores
// then refer to the same system state.
Game_Variables& Game_Variables::operator=(const Game_Variables& other) {
  if (this != &other) {
    gameSystem = other.gameSystem;
    mapOverride = other.mapOverride;
    selfVariables = other.selfVariables;
    variableArrays = other.variableArrays;
    stringVariables = other.stringVariables;
    commonSelfNumbers = other.commonSelfNumbers;
    commonSelfStrings = other.commonSelfStrings;
    BumpVariableLayout();
  }
  return *this;
}

void Game_Variables::Reset() {
  BumpVariableLayout();
  // The member hides the global of the same name, so the leading :: is needed to reach the global
  // system state.
  gameSystem = &::gameSystem;
  mapOverride = -1;
  selfVariables.clear();
  variableArrays.clear();
  stringVariables.clear();
  commonSelfNumbers.clear();
  commonSelfStrings.clear();
  const int commons = SizeOf(commonEventList);
  commonSelfNumbers.assign(commons, std::vector<int32_t>(kCommonSlots, 0));
  commonSelfStrings.assign(commons, std::vector<std::string>(kCommonStrings));
  variableArrays.resize(10);
  Game_Database* sys = DbSystem();
  if (sys && DbTypeCount(sys) > 15) {
    // Array i takes its length from the row count of system database type 14 + i: array 0 from
    // type 14, array 3 from type 17. With 18 types, arrays 0-3 get a length and 4-9 stay empty, so
    // reads from those give 0 and writes report an error.
    for (int i = 0; i < 10; ++i) {
      const int type = 14 + i;
      if (type < DbTypeCount(sys)) variableArrays[i].assign(std::max(0, DbDataCount(sys, type)), 0);
    }
  }
}

// Grows only; a smaller count leaves both tables alone. When neither table has to grow it returns
// before the bump, so resolved fast commands need not resolve again.
void Game_Variables::GrowCommonEvents(int count) {
  if (count <= SizeOf(commonSelfNumbers) && count <= SizeOf(commonSelfStrings)) return;
  BumpVariableLayout();
  if (count > SizeOf(commonSelfNumbers)) commonSelfNumbers.resize(count, std::vector<int32_t>(kCommonSlots, 0));
  if (count > SizeOf(commonSelfStrings)) commonSelfStrings.resize(count, std::vector<std::string>(kCommonStrings));
}

// Hands out the override once and clears it, falling back to the running map. The result may still
// be negative or too large, so the callers check it before indexing.
int Game_Variables::TakeMapOverride() {
  const int taken = mapOverride;
  mapOverride = -1;
  return taken >= 0 ? taken : gameMap.mapId;
}

// The tests depend on their order: most check just an upper limit because the returns above them
// have taken the lower ids. Moving a block changes which ids reach it. Reads never grow this
// store's own tables.
int Game_Variables::GetNumber(int id, Game_Database* db) {
  // The override is taken by every access, so it never leaks into a later one.
  const int map = TakeMapOverride();
  if (id < 1000000000) {
    if (id >= 1500000 && id <= 1599999) {
      EventErrorReport(MessageTranslate("読込先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数]です、読み込めません"),
                       ErrorLocationText(), "");
      return 0;
    }
    // Negative ids pass here too, so -5 is the literal -5.
    if (id < 1000000) return id;
    if (id <= 1499999) {
      // The last digit is the slot and the four before it the event: 1,000,123 is event 12, slot
      // 3.
      const int event = (id % 100000) / 10, slot = id % 10;
      if (map < 0 || map >= SizeOf(selfVariables)) return 0;
      const auto& events = selfVariables[map];
      if (event >= SizeOf(events) || slot >= SizeOf(events[event])) return 0;
      return events[event][slot];
    }
    if (id >= 15000000 && id <= 15999999) {
      // The last two digits are the slot and the four before them the common event: 15,001,203 is
      // common event 12, slot 3. Slots 5-9 hold strings and read as 0.
      const int common = (id % 1000000) / 100, slot = id % 100;
      if (slot >= 5 && slot <= 9) return 0;
      if (common >= SizeOf(commonSelfNumbers) || slot >= SizeOf(commonSelfNumbers[common])) return 0;
      return commonSelfNumbers[common][slot];
    }
    if (id < 2000000) return 0;
    if (id <= 2999999) {
      // 2,300,007 is array 3, index 7.
      const int array = (id - 2000000) / 100000, index = id % 100000;
      if (array >= SizeOf(variableArrays) || index >= SizeOf(variableArrays[array])) return 0;
      return variableArrays[array][index];
    }
    if (id <= 3999999) {
      // A string variable read as a number is reported and gives -1, not the 0 that a missing
      // number cell gives.
      EventErrorReport(TranslateFormat("「変数」呼び出し時の呼び出しIDが不適切です => ID %d", {id}), ErrorLocationText(), "");
      return -1;
    }
    if (id < 8000000) return 0;
    if (id <= 8999999) {
      const int64_t n = id - 8000000;
      // The divisor is n + 1, so the upper bound itself can come up: 8,000,005 takes the remainder
      // by 6. It is at least 1, and 8,000,000 gives 0.
      return static_cast<int>(GameRandom(0, 0) % (n + 1));
    }
    if (id <= 9099999) return SystemValueGet(id % 1000000, gameSystem);
    if (id <= 9179999) {
      const int field = id % 10;
      const Game_Event* e = gameMap.FindEvent(CharacterWho(id));
      if (!e || field == 9) return 0;
      return ReadCharacterField(*e, field);
    }
    if (id <= 9189999) {
      const Game_Character* c = PlayerOrFollower(CharacterWho(id));
      // A missing player or follower reads as -1, whereas a missing map event reads as 0.
      if (!c) return -1;
      return ReadCharacterField(*c, id % 10);
    }
    return 0;
  }
  const DbId d = DecodeDb(id, db);
  if (!d.db) return 0;
  GrowOldVariableDbForRead(id, db, d);
  return DbGetNumber(d.db, d.type, d.data, d.item);
}

// Ids below 1,000,000,000 with no writable number behind them, such as literals, random numbers
// and string variables, are dropped without a message. A larger id that names no database is
// reported instead.
void Game_Variables::SetNumber(int id, int value, Game_Database* db) {
  const int map = TakeMapOverride();
  if (id < 1000000000) {
    if (id >= 1000000 && id <= 1499999) {
      const int event = (id % 100000) / 10, slot = id % 10;
      // Decision: with no current map and no override there is no table to hold the value; the
      // write is dropped, like a write to a missing common event.
      if (map < 0 || map >= kMaxSelfMaps) return;
      // The three levels grow separately, just as far as this cell needs. No layout bump is
      // required, because SlotPointer does not hand out map-event cells. As slot is at most 9, a
      // row of kSelfSlots holds it.
      if (map >= SizeOf(selfVariables)) selfVariables.resize(map + 1);
      auto& events = selfVariables[map];
      if (event >= SizeOf(events)) events.resize(event + 1);
      if (slot >= SizeOf(events[event])) events[event].resize(kSelfSlots, 0);
      events[event][slot] = value;
      return;
    }
    if (id >= 15000000 && id <= 15999999) {
      const int common = (id % 1000000) / 100, slot = id % 100;
      if (slot >= 5 && slot <= 9) {
        EventErrorReport(MessageTranslate("整数をコモンセルフの文字列域に代入しようとしました"), ErrorLocationText(),
                         std::to_string(id));
        return;
      }
      // A number for a common event outside the table is dropped; SetString grows its table in the
      // same case.
      if (common < SizeOf(commonSelfNumbers) && slot < SizeOf(commonSelfNumbers[common]))
        commonSelfNumbers[common][slot] = value;
      return;
    }
    if (id >= 2000000 && id <= 2999999) {
      const int array = (id - 2000000) / 100000, index = id % 100000;
      if (array < SizeOf(variableArrays) && index < SizeOf(variableArrays[array])) {
        variableArrays[array][index] = value;
        return;
      }
      // The message names the size the array needs, which is index + 1: a write to index 7 asks
      // for 8. Array 0 has a wording of its own, the spare arrays are named by number.
      const std::string size =
          array == 0 ? TranslateFormat("エラー：以下の変数の保存領域が確保されていません、通常変数のサイズを%d個に増やしてください",
                                       {index + 1})
                     : TranslateFormat("エラー：以下の変数の保存領域が確保されていません、予備変数%dのサイズを%d個に増やしてください",
                                       {array, index + 1});
      EventErrorReport(ErrorLocationText(), size, std::to_string(id));
      return;
    }
    if (id >= 9000000 && id <= 9099999) {
      SystemValueSet(id % 1000000, value, gameSystem);
      return;
    }
    if (id >= 9100000 && id <= 9179999) {
      Game_Event* e = gameMap.FindEvent(CharacterWho(id));
      const int field = id % 10;
      if (!e || field >= 9) return;
      WriteCharacterField(*e, field, value, true);
      return;
    }
    if (id >= 9180000 && id <= 9189999) {
      const int who = CharacterWho(id);
      Game_Character* c = PlayerOrFollower(who);
      const int field = id % 10;
      if (!c || field >= 9) return;
      WriteCharacterField(*c, field, value, false);
      // The system state keeps its own shadow numbers beside the character's option byte, so both
      // are written. The character keeps the low byte, the player's entry 16 bits.
      if (field == 5 && gameSystem) {
        if (who == -2) {
          gameSystem->playerShadowNumber = static_cast<int16_t>(value);
        } else {
          const int k = -2 - who;  // follower k, entry k - 1
          // An entry that does not exist is skipped here; system values 87-91 extend the list
          // instead.
          if (k - 1 >= 0 && k - 1 < SizeOf(gameSystem->followerShadowNumbers))
            gameSystem->followerShadowNumbers[k - 1] = value;
        }
      }
      return;
    }
    return;
  }
  const DbId d = DecodeDb(id, db);
  if (!d.db) {
    EventErrorReport(TranslateFormat("格納先 %d 代入値 %d  変数処理:エラー、代入できません", {id, value}), ErrorLocationText(),
                     "");
    return;
  }
  // The row has to exist before the cell can be set, so growing comes first. It stays even if
  // DbSetNumber then refuses the value.
  GrowForWrite(d);
  if (!DbSetNumber(d.db, d.type, d.data, d.item, value)) {
    const std::string which = std::string(d.name) + "の「変数」を格納すべき場所に「文字列変数」を代入しようとしました";
    EventErrorReport(MessageTranslate(which), ErrorLocationText(), TranslateFormat("格納先 %d", {id}));
  }
}

// Tells two failures apart: an id that names no string gives "<<ERROR>>", while a string cell not
// yet allocated in this store's tables gives an empty text.
std::string Game_Variables::GetString(int id, Game_Database* db) {
  // A string id never uses the map, but the override must still be consumed or the next
  // self-variable access would take it.
  TakeMapOverride();
  if (id >= 1500000 && id <= 1599999) {
    EventErrorReport(MessageTranslate("読込先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数]です、読み込めません"),
                     ErrorLocationText(), "");
    return "<<ERROR>>";
  }
  if (id >= 0 && id <= 999999) return "<<ERROR>>";
  if (id >= 15000000 && id <= 15999999) {
    const int common = (id % 1000000) / 100, slot = id % 100;
    if (slot >= 5 && slot <= 9) {
      if (common < SizeOf(commonSelfStrings) && slot - 5 < SizeOf(commonSelfStrings[common]))
        return commonSelfStrings[common][slot - 5];
      return "";
    }
  }
  if (id >= 3000000 && id <= 3999999) {
    const int index = id % 1000000;
    return index < SizeOf(stringVariables) ? stringVariables[index] : std::string();
  }
  // The remainder gives the string number: 9,900,057 becomes 57.
  if (id >= 9900000 && id <= 9999999) return SystemStringGet(id % 100000, gameSystem);
  if (id >= 1000000000) {
    const DbId d = DecodeDb(id, db);
    if (d.db) {
      GrowOldVariableDbForRead(id, db, d);
      return DbGetString(d.db, d.type, d.data, d.item);
    }
  }
  if (id >= 9100000 && id <= 9189999 && id % 10 == 9) {
    const int who = CharacterWho(id);
    // The cast gives both branches the type Game_Character*, and an event that was not found stays
    // null through it.
    const Game_Character* c = id <= 9179999 ? static_cast<Game_Character*>(gameMap.FindEvent(who)) : PlayerOrFollower(who);
    return c ? c->graphicName : std::string("<<ERROR>>");
  }
  return "<<ERROR>>";
}

// Where SetNumber drops a write, this one grows the common-event and string tables to fit. Neither
// resize bumps the layout counter, since SlotPointer hands out addresses of number cells only.
void Game_Variables::SetString(int id, Game_Database* db, const std::string& value) {
  TakeMapOverride();
  if (id >= 1500000 && id <= 1599999) {
    EventErrorReport(MessageTranslate("格納先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数指定]です､格納できません"),
                     ErrorLocationText(), "");
    return;
  }
  if (id >= 15000000 && id <= 15999999) {
    const int common = (id % 1000000) / 100, slot = id % 100;
    if (slot >= 5 && slot <= 9) {
      if (common >= SizeOf(commonSelfStrings)) commonSelfStrings.resize(common + 1, std::vector<std::string>(kCommonStrings));
      // slot - 4 is the index slot - 5 plus one: slot 7 needs three entries.
      if (slot - 5 >= SizeOf(commonSelfStrings[common])) commonSelfStrings[common].resize(slot - 4);
      commonSelfStrings[common][slot - 5] = value;
      return;
    }
    EventErrorReport(MessageTranslate("文字列をコモンセルフの整数域に代入しようとしました"), ErrorLocationText(),
                     TranslateFormat("格納先 %d", {id}));
    return;
  }
  if (id >= 3000000 && id <= 3999999) {
    const int index = id % 1000000;
    if (index >= SizeOf(stringVariables)) stringVariables.resize(index + 1);
    stringVariables[index] = value;
    return;
  }
  if (id >= 9900000 && id <= 9999999) {
    SystemStringSet(id % 100000, value, gameSystem);
    return;
  }
  if (id >= 1000000000) {
    const DbId d = DecodeDb(id, db);
    if (d.db) {
      GrowForWrite(d);
      if (!DbSetString(d.db, d.type, d.data, d.item, value)) {
        const std::string which = std::string(d.name) + "の「変数」を格納すべき場所に「文字列」を代入しようとしました";
        EventErrorReport(MessageTranslate(which), ErrorLocationText(), TranslateFormat("格納先 %d", {id}));
      }
      return;
    }
  }
  if (id >= 9100000 && id <= 9189999) {
    // The number fields of a character are passed over without a message; only the graphic name
    // takes a string.
    if (id % 10 != 9) return;
    const int who = CharacterWho(id);
    Game_Character* c = nullptr;
    if (id <= 9179999) {
      Game_Event* e = gameMap.FindEvent(who);
      // The page's look is applied before the new graphic, for the same reason as in
      // WriteCharacterField.
      if (e) e->RefreshPage(true);
      c = e;
    } else {
      c = PlayerOrFollower(who);
    }
    if (!c) return;
    c->SetGraphic(value);
    runtimeState.characterGraphicsChanged = true;
    return;
  }
  EventErrorReport(
      TranslateFormat("格納先 %d 代入値「%s」  文字列操作：「文字列」を格納すべき場所に「変数」を代入しようとしました", {id, value}),
      ErrorLocationText(), "");
}

// Judges ids as they are written in a command, so it also knows the relative forms 1,600,005 -
// 1,600,009 and 9,190,000 upward, which the accessors here do not resolve. Literals and unlisted
// ids count as numbers. Database ids are looked up in the global databases.
bool Game_Variables::IsNumberId(int id) {
  if (id >= 1600005 && id <= 1600009) return false;
  if (id >= 3000000 && id <= 3999999) return false;
  if (id >= 15000000 && id <= 15999999 && id % 100 >= 5 && id % 100 <= 9) return false;
  if (id >= 9100000 && id <= 9199999 && id % 10 == 9) return false;
  if (id >= 9900000 && id <= 9999999) return false;
  const DbId d = DecodeDb(id, nullptr);
  if (d.db) return DbItemKind(d.db, d.type, d.item) == 1;
  return true;
}

// The index is used by the relative range 1,600,000 - 1,600,099 alone: 1,600,012 with index 3
// gives the same cell as 15,000,312. String slots and cells outside the tables give null.
int32_t* Game_Variables::SlotPointer(int id, int commonEventIndex) {
  // Database cells are not handed out: their rows move with inserts, erases and CSV imports that
  // this store does not see. Commands on them take the ordinary path.
  if (id >= 2000000 && id <= 2999999) {
    const int array = (id - 2000000) / 100000, index = id % 100000;
    if (array < SizeOf(variableArrays) && index < SizeOf(variableArrays[array])) return &variableArrays[array][index];
    return nullptr;
  }
  if (id >= 1600000 && id <= 1600099) {
    const int slot = id % 100;
    if (slot >= 5 && slot <= 9) return nullptr;
    if (commonEventIndex < 0 || commonEventIndex >= SizeOf(commonSelfNumbers)) return nullptr;
    if (slot >= SizeOf(commonSelfNumbers[commonEventIndex])) return nullptr;
    return &commonSelfNumbers[commonEventIndex][slot];
  }
  if (id >= 15000000 && id <= 15999999) {
    const int common = (id % 1000000) / 100, slot = id % 100;
    if (slot >= 5 && slot <= 9) return nullptr;
    if (common >= SizeOf(commonSelfNumbers) || slot >= SizeOf(commonSelfNumbers[common])) return nullptr;
    return &commonSelfNumbers[common][slot];
  }
  return nullptr;
}

// Equal values share one cell, found through the index. Cells are never removed, so an address
// stays usable while the program's statics live.
const int32_t* LiteralCell(int32_t value) {
  static std::unordered_map<int32_t, const int32_t*> index;
  static std::deque<int32_t> cells;  // a deque never moves its elements when it grows at the end
  auto it = index.find(value);
  if (it != index.end()) return it->second;
  cells.push_back(value);
  const int32_t* cell = &cells.back();
  index.emplace(value, cell);
  return cell;
}

// ---- save block ----

bool Game_Variables::Save() const {
  // The order and widths written here are what Load expects, so a change on one side needs the
  // same change on the other. The random state goes first.
  SaveStream& s = saveStream;
  s.WriteInt32(s.live != nullptr ? s.live->randomState : GameRandom(1, 0));
  s.WriteInt32(SizeOf(selfVariables));
  for (const auto& events : selfVariables) {
    s.WriteInt32(SizeOf(events));
    for (const auto& slots : events) {
      // The slot count is stored in one byte, so a row saves at most 255 slots.
      const int n = std::min(SizeOf(slots), 255);
      s.WriteByte(static_cast<uint8_t>(n));
      for (int i = 0; i < n; ++i) s.WriteInt32(slots[i]);
    }
  }
  s.WriteInt32(SizeOf(variableArrays));
  for (const auto& array : variableArrays) {
    s.WriteInt32(SizeOf(array));
    for (int32_t v : array) s.WriteInt32(v);
  }
  // Strings keep their full length: the format reads 32-bit lengths.
  s.WriteInt32(SizeOf(stringVariables));
  for (const auto& text : stringVariables) s.WriteString(text);
  s.WriteInt32(SizeOf(commonSelfNumbers));
  for (const auto& slots : commonSelfNumbers) {
    const int n = std::min(SizeOf(slots), 255);
    s.WriteByte(static_cast<uint8_t>(n));
    for (int i = 0; i < n; ++i) s.WriteInt32(slots[i]);
  }
  s.WriteInt32(SizeOf(commonSelfStrings));
  for (const auto& texts : commonSelfStrings) {
    const int n = std::min(SizeOf(texts), 255);
    s.WriteByte(static_cast<uint8_t>(n));
    for (int i = 0; i < n; ++i) s.WriteString(texts[i]);
  }
  return true;
}

namespace {
bool ReadSaveString(SaveStream& s, std::string& out) {
  // Three forms are told apart by version. Below 111 a string has a 16-bit length and raw bytes;
  // from 111 on the stream reads it. The old text codes last until 124, so strings of versions
  // 111-124 take the newer reader and still need the conversion at the end.
  if (s.saveVersion >= 111) {
    if (!s.ReadString(out)) return false;  // converts code-page text itself
  } else {
    int16_t length = 0;
    if (!s.ReadInt16(length)) return false;
    if (length < 0) {
      s.overflow = true;
      return false;
    }
    std::string bytes(static_cast<size_t>(length), '\0');
    if (length > 0 && !s.ReadBytes(bytes.data(), length)) return false;
    // The text ends at the first zero byte, and the cut comes before the code-page conversion so
    // that the bytes behind it are not converted. Six bytes with a zero at index 3 leave three.
    const size_t nul = bytes.find('\0');
    if (nul != std::string::npos) bytes.resize(nul);
    if (!s.textIsUtf8 && !bytes.empty()) bytes = DataTextToUtf8KeepCodes(bytes);
    out = bytes;
  }
  if (s.saveVersion < 125) out = ConvertOldTextCodes(out);
  return true;
}

// A stored count, checked against the bytes left at minWidth bytes per element before anything is
// allocated from it. A negative count fails without the overflow mark.
bool ReadCheckedCount(SaveStream& s, int32_t& count, int minWidth) {
  if (!s.ReadInt32(count)) return false;
  if (count < 0) return false;
  // The product is formed in 64 bits, so a huge count cannot wrap to a small one and pass. With
  // 3,000 bytes left, a count of 1,000 at width 4 fails.
  if (static_cast<int64_t>(count) * minWidth > s.Remaining()) {
    s.overflow = true;
    return false;
  }
  return true;
}
}  // namespace

// Fills the tables in place as it reads, so after a false return the tables before the failing
// point already hold the save's data and the rest do not.
bool Game_Variables::Load(bool restoreSeed) {
  SaveStream& s = saveStream;
  // Bumped before the first read, so that a load that breaks off halfway also invalidates the
  // cells handed out earlier.
  BumpVariableLayout();
  int32_t seed = 0;
  // The seed is read even when it is not wanted, to bring the stream to the tables.
  if (!s.ReadInt32(seed)) return false;
  if (restoreSeed) GameRandom(2, seed);

  int32_t maps = 0;
  // The smallest map entry is its 4-byte event count, and the smallest event entry below its
  // 1-byte slot count; these are the widths passed.
  if (!ReadCheckedCount(s, maps, 4)) return false;
  selfVariables.resize(maps);
  for (auto& events : selfVariables) {
    int32_t count = 0;
    if (!ReadCheckedCount(s, count, 1)) return false;
    events.resize(count);
    for (auto& slots : events) {
      uint8_t n = 0;
      if (!s.ReadByte(n)) return false;
      if (!s.Has(int64_t(n) * 4)) return false;
      slots.resize(n);
      for (auto& v : slots)
        if (!s.ReadInt32(v)) return false;
    }
  }

  int32_t arrays = 0;
  if (!s.ReadInt32(arrays)) return false;
  if (arrays < 0 || arrays > 9999) return false;
  if (int64_t(arrays) * 4 > s.Remaining()) {
    s.overflow = true;
    return false;
  }
  variableArrays.resize(arrays);
  for (auto& array : variableArrays) {
    int32_t length = 0;
    if (!ReadCheckedCount(s, length, 4)) return false;
    // An array never shrinks. With 100 cells before the load and 60 in the save, cells 60-99 are
    // zeroed; with 150 in the save it grows to 150.
    if (length > SizeOf(array)) array.resize(length);
    for (int i = 0; i < length; ++i)
      if (!s.ReadInt32(array[i])) return false;
    for (int i = length; i < SizeOf(array); ++i) array[i] = 0;
  }

  int32_t strings = 0;
  // Two bytes is the smallest string, the 16-bit length of the older form. As with the arrays,
  // entries beyond the saved count are emptied, not removed.
  if (!ReadCheckedCount(s, strings, 2)) return false;
  if (strings > SizeOf(stringVariables)) stringVariables.resize(strings);
  for (int i = 0; i < strings; ++i)
    if (!ReadSaveString(s, stringVariables[i])) return false;
  for (int i = strings; i < SizeOf(stringVariables); ++i) stringVariables[i].clear();

  const int commons = SizeOf(commonEventList);
  int32_t numberCount = 0;
  if (!s.ReadInt32(numberCount)) return false;
  if (numberCount < 0 || numberCount > 10000) return false;
  if (int64_t(numberCount) > s.Remaining()) {
    s.overflow = true;
    return false;
  }
  // The table ends with the larger of the saved count and the number of common events, so events
  // added since the save still have a row.
  if (numberCount < commons) {
    commonSelfNumbers.resize(commons);
    for (int i = numberCount; i < commons; ++i) commonSelfNumbers[i].resize(kCommonSlots, 0);
  } else {
    commonSelfNumbers.resize(numberCount);
  }
  for (int i = 0; i < numberCount; ++i) {
    uint8_t n = 0;
    if (!s.ReadByte(n)) return false;
    if (!s.Has(int64_t(n) * 4)) return false;
    // The saved slot count replaces the row's length. Has has already confirmed that n x 4 bytes
    // are there, so the row is not sized from a count the stream cannot fill.
    commonSelfNumbers[i].resize(n);
    for (auto& v : commonSelfNumbers[i])
      if (!s.ReadInt32(v)) return false;
  }

  int32_t stringCount = 0;
  if (!s.ReadInt32(stringCount)) return false;
  if (stringCount < 0 || stringCount > 10000) return false;
  if (int64_t(stringCount) > s.Remaining()) {
    s.overflow = true;
    return false;
  }
  // Same sizing rule as for the numbers. In the loop below, the check uses 2 bytes per string, the
  // smallest one.
  if (stringCount < commons) {
    commonSelfStrings.resize(commons);
    for (int i = stringCount; i < commons; ++i) commonSelfStrings[i].resize(kCommonStrings);
  } else {
    commonSelfStrings.resize(stringCount);
  }
  for (int i = 0; i < stringCount; ++i) {
    uint8_t n = 0;
    if (!s.ReadByte(n)) return false;
    if (!s.Has(int64_t(n) * 2)) return false;
    commonSelfStrings[i].resize(n);
    for (auto& text : commonSelfStrings[i])
      if (!ReadSaveString(s, text)) return false;
  }
  return true;
}

namespace {
// The data loaders read start conditions and name the failing command through these seams.
int ReadForData(int id) { return gameVariables.GetNumber(id); }
// Data can be loaded while no event runs; there is then no command to name, and the text is empty.
std::string LocationForData() { return currentRunner ? ErrorLocationText() : std::string(); }
// The constructor of this static object sets the hooks before main starts. It stands below
// gameVariables in the same source, so the store that ReadForData uses is already built by then.
struct InstallDataSeams {
  InstallDataSeams() {
    dataVariableReadHook = &ReadForData;
    dataErrorLocationHook = &LocationForData;
  }
} installDataSeams;
}  // namespace
