#pragma once

#include "QzFilterTestSupport.h"
#include "QzTestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qztest {

inline std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char* const kDigits = "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

inline std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

inline std::vector<std::uint8_t> FromHexText(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

/// Runs `command` with its standard output into a file and returns what it
/// wrote, trimmed of the final line break; fails the test when it fails.
inline std::string ToolOutput(const ScopedTempDir& dir, const std::string& command) {
  const std::string out = dir.file("tool.out");
  EXPECT_TRUE(RunTool(command + " > " + out)) << command;
  std::string text = readFile(out);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

} // namespace qztest
