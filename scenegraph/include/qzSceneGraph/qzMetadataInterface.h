#pragma once

#include <qzSceneGraph/qzObject.h>

#include <cstdint>

namespace qz {

class qzSpatial;

/// The base of every metadata record a spatial carries. Its metadata type id
/// names its kind; a spatial holds at most one record per id, sorted by id.
/// Records carry no name and no controllers. Ids in use: 1 shader, 2 world
/// units, 3 semantic, 4 instance, 5 annotation, 6 CAD capture, 8 decal, 9
/// multi-screen, 10 vectorial, 11 render-to-texture, 12 auto-rotation, 13
/// instance counter, 24 and 25 streamed geometry, 44 export marker.
class QZSCENEGRAPH_EXPORT qzMetadataInterface : public qzObjectWithoutControllers<qzObject> {
public:
  static const qzRtti TYPE;

  ~qzMetadataInterface() override;
  const qzRtti& GetType() const override;
  bool PostLink() override { return true; }
  /// False for another family; otherwise qzObject's comparison (no record
  /// has a name or controllers, so records of any kinds compare equal; the
  /// kinds that compare content test it first). The id is not compared.
  bool Equals(const qzRttiInterface* other) const override;
  /// False for a null target or another family.
  bool Clone(qzRttiInterface*& target) const override;

  /// Called by the owning spatial after a stream was linked.
  virtual void updateMetaData(qzSpatial* owner);

  std::int32_t getMetadataTypeId() const { return mMetadataTypeId; }

  /// The base kind is never created from a stream: null.
  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

protected:
  explicit qzMetadataInterface(std::int32_t typeId) : mMetadataTypeId(typeId) {}

private:
  const std::int32_t mMetadataTypeId;
};

} // namespace qz
