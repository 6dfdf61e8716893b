#pragma once

#include <qzSceneGraph/qzInstanceDefId.h>
#include <qzSceneGraph/qzMetadataInterface.h>

namespace qz {

/// Says which definition a spatial is an instance of (metadata type id 4)
/// and holds this instance's own key/value pairs. It always holds a
/// definition (a new one when given none) and counts itself in it.
/// Record after the metadata part, from 6.19: the instance map and the key
/// of the definition; older streams cannot hold it (stream error on save
/// and load). Equals compares the metadata parts only; Clone gives the
/// target an empty map and a definition of its own.
class QZSCENEGRAPH_EXPORT qzInstanceMetaData : public qzMetadataInterface {
public:
  using tMap = qzVariant::qzVariantMapImpl;
  static const qzRtti TYPE;

  /// Null makes a new definition.
  explicit qzInstanceMetaData(qzInstanceDefId* definition = nullptr);
  ~qzInstanceMetaData() override;
  const qzRtti& GetType() const override;

  const tMap& getInstanceMd() const { return mInstanceMd; }
  tMap& editInstanceMd() { return mInstanceMd; }
  const qzPointer<qzInstanceDefId>& getInstanceDefId() const { return mDefinition; }
  /// Leaves the held definition (its count goes down) and counts itself in
  /// the new one; null makes a new definition.
  void setInstanceDefId(qzInstanceDefId* definition);

  void Load(qzBaseStream& stream, qzLink* link) override;
  void Link(qzBaseStream& stream, qzLink* link) override;
  bool Register(qzBaseStream& stream) const override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  bool Clone(qzRttiInterface*& target) const override;

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  tMap mInstanceMd;
  qzPointer<qzInstanceDefId> mDefinition;
};

} // namespace qz
