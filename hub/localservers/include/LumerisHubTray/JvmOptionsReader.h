#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <string>
#include <vector>

namespace kv {

/// Reads the node's "jvm.options" into Java arguments: one argument per
/// line trimmed of white space, in file order, leaving out empty lines,
/// comments ("#") and the lines for a given Java version ("8:", "9-:");
/// "${ES_TMPDIR}" becomes the node's private temporary folder. CR, LF and
/// CR LF all end a line. Usable from any thread.
class LUMERISHUBTRAY_EXPORT JvmOptionsReader {
public:
  static std::vector<std::string> Read(const std::string& text, const std::string& temporaryFolder);
};

} // namespace kv
