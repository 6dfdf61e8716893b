#pragma once

#include <qzSceneGraph/qzCoreMaterialDriver.h>

#include <string>

namespace qz {

/// Material-library XML files ("xml"): fills a qzMaterialInfo through
/// qzMaterialXmlReaderHandler. Libraries are read, never written. Stateless:
/// any thread, as long as the target info is not used elsewhere meanwhile.
class qzMaterialDriver : public qzCoreMaterialDriver {
public:
  qzMaterialDriver();
  ~qzMaterialDriver() override;

  /// 2 for "xml", else 0.
  HandleRequestResult canLoad(const std::string& extension,
                              const qzVariant::qzVariantMapImpl& options) const override;
  /// 0.
  HandleRequestResult canSave(const std::string& extension,
                              const qzVariant::qzVariantMapImpl& options) const override;

  /// Adds the file's materials to info (a material whose name is there
  /// already is dropped). A missing file or a parse error prints its reason
  /// on the standard output and answers false; materials finished before a
  /// parse error stay.
  bool parseMaterialInfo(qzMaterialInfo* info, const std::string& path) const override;
};

} // namespace qz
