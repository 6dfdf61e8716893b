/*
 * Turns a map of text settings into a loopback Elasticsearch endpoint and a builds folder. The two
 * entries are checked independently, so one call can report a fault in each, and the result counts
 * as usable only when both pass.
 */
#include "VerdanceSettings.h"

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>

namespace kv {

namespace {

qz::qzLogObject logLine(qz::qzLogType type) {
  return qz::qzLogObject(type, nullptr, qz::qzLog::editPtr());
}

/// strtoul's reading with automatic base in the C locale; the whole text
/// must be one number that fits 32 bits.
bool parseUnsigned32(const std::string& text, std::uint32_t& value) {
  if (text.empty()) return false;
  // Created on first use and kept, so a later setlocale cannot change how the digits are read.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  char* end = nullptr;
  errno = 0;
  const unsigned long long parsed = strtoull_l(text.c_str(), &end, 0, cLocale);
  // errno catches overflow past 64 bits and was cleared first because a successful call leaves it
  // alone. The end check refuses "0x", of which only the "0" is consumed.
  if (errno != 0 || end != text.c_str() + text.size() || parsed > 0xFFFFFFFFull) return false;
  // strtoull takes "-1" as its negation; a port is never negative.
  if (text.find('-') != std::string::npos) return false;
  value = static_cast<std::uint32_t>(parsed);
  return true;
}

} // namespace

bool VerdanceSettings::Read(const std::map<std::string, std::string>& values, VerdanceSettings& settings) {
  bool usable = true;
  settings.mElastic = qz::elasticsearch::ESConnectionParameters();
  settings.mElastic.setSchema("http");
  settings.mElastic.setHost("127.0.0.1");
  settings.mElastic.setPath({});
  std::uint32_t port = 0;
  const auto elastic = values.find("elasticport");
  if (elastic == values.end()) {
    logLine(qz::CRITICAL) << "Failed to retrieve 'elasticport'";
    usable = false;
  } else if (!parseUnsigned32(elastic->second, port)) {
    logLine(qz::CRITICAL) << "Failed to parse 'elasticport'";
    port = 0;
    usable = false;
  }
  settings.mElastic.setPort(static_cast<std::uint16_t>(port));

  // On either fault below mWorkingFolder keeps what the caller's object held, whereas mElastic was
  // reset above.
  const auto folder = values.find("workingfolder");
  if (folder == values.end()) {
    logLine(qz::CRITICAL) << "Failed to retrieve 'workingfolder'";
    usable = false;
  } else if (folder->second.empty()) {
    logLine(qz::CRITICAL) << "'workingfolder' is empty";
    usable = false;
  } else {
    settings.mWorkingFolder = folder->second + "/builds";
  }
  return usable;
}

} // namespace kv
