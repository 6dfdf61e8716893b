#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <cstdint>
#include <string>

namespace kv {

/// Puts the local cluster's "postgresql.conf" in the state the hub needs:
/// loopback only, the hub's port, warnings and up to the client, a time
/// stamp on every server log line and no Unix socket (TCP only). Each rule
/// is a replacement line and a pattern found anywhere in a line; a line
/// counts for the first rule whose pattern it holds, and the file must hold
/// exactly one line for each rule (commented-out lines count, and become
/// the active replacement). Lines end at CR or LF; their ends are kept.
///
/// The text is handled as bytes: nothing outside the replaced lines
/// changes, whatever its encoding. A plain value, usable from any thread.
class LUMERISHUBTRAY_EXPORT PostgresConfEditor {
public:
  enum class Outcome { Unchanged, Changed, WrongLineCount };

  static constexpr int kRuleCount = 5;

  explicit PostgresConfEditor(std::uint32_t port) : mPort(port) {}

  /// Applies the rules to text in place. WrongLineCount (text untouched)
  /// when a rule matched no line or more than one.
  Outcome edit(std::string& text) const;

  /// The replacement line of rule index (0 to kRuleCount - 1).
  std::string replacementLine(int index) const;

private:
  std::uint32_t mPort;
};

} // namespace kv
