#pragma once

#include <qzSceneGraph/qzCoreTextDriver.h>
#include <qzSceneGraph/qzTemplateManager.h>

namespace qz {

/// Reads and writes text files through the text drivers, trying every
/// driver that handles text from the most recently registered back to the
/// first (the default driver, registered first, is the fall-back).
class QZSCENEGRAPH_EXPORT qzTextFileManager : public qzTemplateManager<qzCoreTextDriver> {
public:
  qzTextFileManager();
  ~qzTextFileManager();

  /// When every candidate fails: a WARNING "File cannot be opened : " line,
  /// text emptied, false.
  bool readTextFile(std::string& text, const std::string& path) const;
  /// False, without a log line, when no candidate saves.
  bool saveTextFile(const std::string& text, const std::string& path) const;
};

} // namespace qz
