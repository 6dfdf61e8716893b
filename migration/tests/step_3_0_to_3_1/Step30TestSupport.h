#pragma once

// What the tests of the 3.0 to 3.1 step share: the module's scripts
// registered (ModuleScripts, defined with this module's table), build
// databases with their properties in either form, and compressed files read
// back.

#include "step_2_1_to_2_2/MigrationTestSupport.h"

#include "MigrationStep_3_0_to_3_1.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace steptest {

/// A 3.0 build database: its build properties one row per (name, value).
inline void MakeKeyValueBuildDb(const std::string& name,
                                const std::vector<std::pair<std::string, std::string>>& rows) {
  FreshPgDb(name);
  RunFixture("build_database.sql", name);
  for (const auto& [key, value] : rows)
    Sql("INSERT INTO \"ZeRirAro\".\"BuildProperties\" VALUES ('" + key + "', '" + value + "')",
        name);
}

/// A 3.1 build database: its build properties the one JSON document `json`.
inline void MakeJsonBuildDb(const std::string& name, const std::string& json) {
  FreshPgDb(name);
  Sql("CREATE SCHEMA \"ZeRirAro\"; CREATE TABLE \"ZeRirAro\".\"BuildProperties\" (id INT4 UNIQUE "
      "DEFAULT 1 CHECK(id = 1), jsondata JSON NOT NULL); INSERT INTO "
      "\"ZeRirAro\".\"BuildProperties\" (jsondata) VALUES ('" +
          json + "')",
      name);
}

/// Bytes as an SQL bytea literal.
inline std::string SqlBytea(const std::vector<char>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex = "'\\x";
  for (const char byte : bytes) {
    hex += digits[(static_cast<unsigned char>(byte) >> 4) & 15];
    hex += digits[static_cast<unsigned char>(byte) & 15];
  }
  return hex + "'::bytea";
}

} // namespace steptest
