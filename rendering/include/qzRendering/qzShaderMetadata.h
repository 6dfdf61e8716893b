#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <qzSceneGraph/qzMetadataInterface.h>

#include <map>
#include <string>

namespace qz {

/// A scene item's replacements of base shader names by item shader names
/// (metadata type id 1). Record after the metadata part: the entry count
/// (32-bit), then per entry the base and the item name as stream strings.
/// Reading checks the count and every length against the bytes left before
/// allocating. Same threading as every scene object.
class QZRENDERING_EXPORT qzShaderMetadata : public qzMetadataInterface {
public:
  static const qzRtti TYPE;

  qzShaderMetadata();
  ~qzShaderMetadata() override;
  const qzRtti& GetType() const override;

  /// Adds the pair unless the base name is mapped already.
  void registerShader(const std::string& baseName, const std::string& itemName);
  /// The item name, or an empty text.
  const std::string& getItemShaderName(const std::string& baseName) const;
  const std::map<std::string, std::string>& getShaderMap() const { return mShaderMap; }

  void Load(qzBaseStream& stream, qzLink* link) override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  bool Equals(const qzRttiInterface* other) const override;
  /// False for a target of another kind, which stays unchanged.
  bool Clone(qzRttiInterface*& target) const override;

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  std::map<std::string, std::string> mShaderMap;
  const std::string mEmptyName;
};

} // namespace qz
