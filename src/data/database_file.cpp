#include "data/game_database.h"

void Game_Database::Load(const std::string&) {}
bool Game_Database::LoadBytes(std::vector<uint8_t>, std::vector<uint8_t>, const std::string&) { return false; }
bool Game_Database::DatabaseSaveVariable() { return true; }
bool Game_Database::DatabaseLoadVariable() { return false; }
bool Game_Database::DatabaseLoadVariableWithProject(const std::vector<uint8_t>*) { return false; }
bool Game_Database::DatabaseCsvWrite(const std::string&, int, int, int) { return false; }
std::string Game_Database::DatabaseCsvText(int, int, int) { return std::string(); }
int Game_Database::DatabaseCsvRead(const std::string&, int, int, int, bool) { return 0; }
int Game_Database::DatabaseCsvParse(const std::vector<uint8_t>&, int, int, int, bool) { return 0; }
void DatabaseLoadAll(bool) {}
