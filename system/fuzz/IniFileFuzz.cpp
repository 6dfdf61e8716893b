// Loads arbitrary bytes as an INI file, saves what was read and loads that
// again: the second reading must equal the first (reals within the six
// significant digits they are written with), or the save must refuse. A
// "General" map is left out of the check (see below).

#include <qzSystem/qzIniFile.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzVariant.h>
#include <qzSystem/qzVariantMapImpl.h>

#include "QzFuzzScratch.h"

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using Map = qz::qzVariant::qzVariantMapImpl;

const std::string& inputFile() {
  static const std::string path = qzfuzz::ScratchFolder() + "/qzfuzziniin";
  return path;
}

const std::string& savedFile() {
  static const std::string path = qzfuzz::ScratchFolder() + "/qzfuzziniout";
  return path;
}

bool sameValue(const qz::qzVariant& a, const qz::qzVariant& b);

bool sameMap(const Map& a, const Map& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || !sameValue(i->second, j->second)) return false;
  }
  return true;
}

bool sameValue(const qz::qzVariant& a, const qz::qzVariant& b) {
  if (a.getType() == qz::qzVariant::MAP || b.getType() == qz::qzVariant::MAP) {
    return a.getType() == b.getType() && sameMap(a.getMap(), b.getMap());
  }
  if (a.getType() == qz::qzVariant::REAL && b.isNumeric()) {
    const double x = a.toReal(), y = b.toReal();
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
    if (std::isinf(x) || std::isinf(y)) return x == y;
    return std::fabs(x - y) <= 1e-5 * std::fabs(x) + 1e-300;
  }
  return a == b;
}

} // namespace

// Bad lines are logged as warnings: a logger that drops them keeps the run
// fast and its output readable.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qz::qzLog::createInstance(false);
  qz::qzLog::edit().setEchoToConsole(false);
  qz::qzLog::edit().setLogTypeEnabled(qz::WARNING, false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(inputFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Map first;
  if (!qz::LoadIniFile(inputFile(), first)) std::abort();
  // A top-level map named "General" (read from "[General/...]" sections or
  // "General/..." keys) is written as the top level itself, which is the
  // writer's rule: such a file reads back with those entries one level up.
  const auto general = first.find("General");
  if (general != first.end() && general->second.getType() == qz::qzVariant::MAP) return 0;
  if (!qz::SaveIniFile(savedFile(), first, false)) return 0;
  Map second;
  if (!qz::LoadIniFile(savedFile(), second)) std::abort();
  if (!sameMap(first, second)) std::abort();
  return 0;
}
