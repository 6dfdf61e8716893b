#pragma once

#include <qzSceneGraph/qzCoreDriver.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <string>

namespace qz {

/// Text file drivers. They do not select by extension: a driver that reads
/// text at all answers non-zero to the empty request, and the text manager
/// tries the candidates from the most recently registered one back.
///
/// This base is itself the default driver: it reads every non-empty row of
/// a file, each followed by "\n" (a trailing carriage return is dropped, so
/// files with CR LF line ends read as on the system they came from), and
/// fails on a row of 2047 characters or more; it saves nothing.
class QZSCENEGRAPH_EXPORT qzCoreTextDriver : public qzStringDriver {
public:
  qzCoreTextDriver();
  ~qzCoreTextDriver() override;

  /// 2 for the empty request, else 0.
  HandleRequestResult canLoad(const std::string& request, const qzVariant::qzVariantMapImpl& options) const override;
  /// 0.
  HandleRequestResult canSave(const std::string& request, const qzVariant::qzVariantMapImpl& options) const override;

  virtual bool readTextFile(std::string& text, const std::string& path) const;
  /// False.
  virtual bool saveTextFile(const std::string& text, const std::string& path) const;
};

} // namespace qz
