#pragma once

#include <qzSceneGraph/qzCoreTextDriver.h>

#include <string>

namespace qz {

/// Reads a whole UTF-8 text file into one string through Qt: every
/// non-empty line followed by "\n" (empty lines dropped, a final line end
/// added; "\r\n" and "\n" both end a line). Backslashes in the path count as
/// slashes. It answers the text manager's empty request like its base and
/// never writes. Stateless: any thread, one file per call.
class qzQtTextFileDriver : public qzCoreTextDriver {
public:
  qzQtTextFileDriver();
  ~qzQtTextFileDriver() override;

  /// False, text empty, when the file cannot be opened (no message: the
  /// text manager reports when no driver reads the file).
  bool readTextFile(std::string& text, const std::string& path) const override;
  /// False: text files are never written here.
  bool saveTextFile(const std::string& text, const std::string& path) const override;
};

} // namespace qz
