#pragma once

// The synthetic build database of tools/synthbuild (synthbuild.sql) for the
// tests and benchmarks: the same SQL that make_db runs through psql, with
// the knobs below in place of its variables, and the values it gives each
// id, so that callers can compare every answer with what was inserted.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#ifndef QZ_SYNTHBUILD_SQL
#error "QZ_SYNTHBUILD_SQL names tools/synthbuild/synthbuild.sql"
#endif

namespace livegentest {

struct SynthBuild {
  std::uint32_t geometries = 1000;
  std::uint32_t sourceModels = 50;
  std::uint32_t materials = 20;
  /// Every holeEvery-th geometry id is left out (0: none).
  std::uint32_t holeEvery = 7;
  /// Added to every geometry id (2^24 and above for wide ids).
  std::uint32_t idBase = 0;
  /// Source models get one voxel group each, but every
  /// visiblerHoleEvery-th one (0: none) has no visiblers row.
  bool visiblers = false;
  std::uint32_t visiblerHoleEvery = 3;

  std::uint32_t geomId(std::uint32_t i) const { return idBase + i; }
  bool present(std::uint32_t i) const { return holeEvery == 0 || i % holeEvery != 0; }
  std::uint32_t modelOf(std::uint32_t i) const { return 1 + i % sourceModels; }
  bool hasVisiblers(std::uint32_t buildId) const {
    return visiblers && (visiblerHoleEvery == 0 || buildId % visiblerHoleEvery != 0);
  }
  static std::uint32_t sourceModelId(std::uint32_t buildId) { return 5000 + buildId; }
  /// Centres of the source model's voxel group: (b, c, 0) for c < count.
  static std::uint32_t voxelCount(std::uint32_t buildId) { return 1 + buildId % 3; }
  static float boxMin(std::uint32_t i) { return float(i); }
  /// The squared diagonal of geometry i's oriented box.
  static float diagonal(std::uint32_t i) { return float((i % 200) * (i % 200)); }

  std::string sql() const {
    std::ifstream file(QZ_SYNTHBUILD_SQL, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), {});
    if (text.empty()) throw std::runtime_error("cannot read " QZ_SYNTHBUILD_SQL);
    // Longest names first: none is then a prefix of one still to replace.
    const std::pair<const char*, std::string> knobs[] = {
        {":synth_visibler_hole_every", std::to_string(visiblerHoleEvery)},
        {":synth_geometries", std::to_string(geometries)},
        {":synth_hole_every", std::to_string(holeEvery)},
        {":synth_materials", std::to_string(materials)},
        {":synth_visiblers", visiblers ? "true" : "false"},
        {":synth_id_base", std::to_string(idBase)},
        {":synth_models", std::to_string(sourceModels)},
    };
    for (const auto& [name, value] : knobs)
      for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
        text.replace(at, std::char_traits<char>::length(name), value);
    return text;
  }
};

} // namespace livegentest
