#pragma once

// A synthetic build database: the tables, columns and function that the
// geometric cache and the visiblers read, filled with known values so that
// tests can compare every answer with what was inserted.

#include <cstdint>
#include <string>
#include <vector>

namespace livegentest {

struct SynthBuild {
  std::uint32_t geometries = 1000;
  std::uint32_t sourceModels = 50;
  std::uint32_t materials = 20;
  /// Every holeEvery-th geometry id is left out (0: none).
  std::uint32_t holeEvery = 7;
  /// Added to every geometry id (above 2^24 to test wide ids).
  std::uint32_t idBase = 0;

  std::uint32_t geomId(std::uint32_t i) const { return idBase + i; }
  bool present(std::uint32_t i) const { return holeEvery == 0 || i % holeEvery != 0; }
  std::uint32_t modelOf(std::uint32_t i) const { return 1 + i % sourceModels; }
  static std::uint32_t sourceModelId(std::uint32_t buildId) { return 5000 + buildId; }
  static float boxMin(std::uint32_t i) { return float(i); }
  /// What kv_obbf_diagonal_squared gives for geometry i (its obb's first byte).
  static float diagonal(std::uint32_t i) { return float(i % 200); }

  static std::string hexFloats(const std::vector<float>& values) {
    static const char* digits = "0123456789abcdef";
    std::string hex = "'\\x";
    for (float v : values) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(&v);
      for (int b = 0; b < 4; ++b) {
        hex += digits[bytes[b] >> 4];
        hex += digits[bytes[b] & 15];
      }
    }
    return hex + "'::bytea";
  }

  std::string sql() const {
    std::string s =
        "CREATE SCHEMA \"ZeRirAro\"; CREATE SCHEMA \"ZeRirAroGeneration\";"
        "CREATE TABLE \"ZeRirAro\".\"SourceModels\" (source_model_build_id int4, source_model_id int4, icount int4,"
        " vcount int4, highdef_version int4, jsondata json);"
        "CREATE TABLE \"ZeRirAro\".\"Geometries\" (geom_id int4, xform bytea, aabb bytea, obb bytea,"
        " source_model_id int4);"
        "CREATE TABLE \"ZeRirAro\".\"Materials\" (material_build_id int4, material_data bytea);"
        "CREATE TABLE \"ZeRirAro\".\"SourceModelsMaterials\" (source_model_build_id int4, materials int4[]);"
        "CREATE TABLE \"ZeRirAroGeneration\".\"SourceModelsVisiblers\" (source_model_id int4, voxelgroups bytea[]);"
        "CREATE TABLE \"ZeRirAro\".\"BuildProperties\" (id int4, jsondata json);"
        "INSERT INTO \"ZeRirAro\".\"BuildProperties\" VALUES (1, '{\"buildid\": \"b42\"}');"
        "CREATE FUNCTION kv_obbf_diagonal_squared(bytea) RETURNS real AS"
        " 'SELECT get_byte($1, 0)::real' LANGUAGE sql IMMUTABLE;";
    for (std::uint32_t b = 1; b <= sourceModels; ++b)
      s += "INSERT INTO \"ZeRirAro\".\"SourceModels\" VALUES (" + std::to_string(b) + "," +
           std::to_string(sourceModelId(b)) + "," + std::to_string(3 * b) + "," + std::to_string(b) + "," +
           std::to_string(b % 3) + ",'{}');";
    std::string rows;
    for (std::uint32_t i = 1; i <= geometries; ++i) {
      if (!present(i)) continue;
      const float lo = boxMin(i);
      std::vector<float> xform(12, 0.0f);
      xform[0] = float(i);
      rows += std::string(rows.empty() ? "" : ",") + "(" + std::to_string(geomId(i)) + "," + hexFloats(xform) + "," +
              hexFloats({lo, lo, lo, lo + 1, lo + 1, lo + 1}) + ",set_byte('\\x00'::bytea, 0, " +
              std::to_string(i % 200) + ")," + std::to_string(sourceModelId(modelOf(i))) + ")";
    }
    if (!rows.empty()) s += "INSERT INTO \"ZeRirAro\".\"Geometries\" VALUES " + rows + ";";
    for (std::uint32_t m = 1; m <= materials; ++m) {
      if (m == 5) continue; // a missing material build id
      const std::string data = m == 6 ? "'\\x0102'::bytea" : "decode(repeat('" + std::string(m < 16 ? "0" : "") +
                                                                 hexDigit(m) + "', 15), 'hex')";
      s += "INSERT INTO \"ZeRirAro\".\"Materials\" VALUES (" + std::to_string(m) + "," + data + ");";
    }
    for (std::uint32_t b = 1; b <= sourceModels; ++b)
      s += "INSERT INTO \"ZeRirAro\".\"SourceModelsMaterials\" VALUES (" + std::to_string(b) + ", ARRAY[" +
           (b % 4 == 0 ? std::string("]::int4[]") : std::to_string(1 + b % materials) + "," +
                                                        std::to_string(1 + (b + 1) % materials) + "]") + ");";
    return s;
  }

  static std::string hexDigit(std::uint32_t m) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    if (m >= 16) out += digits[m >> 4];
    out += digits[m & 15];
    return out;
  }
};

} // namespace livegentest
