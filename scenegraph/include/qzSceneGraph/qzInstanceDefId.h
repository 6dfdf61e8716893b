#pragma once

#include <qzSceneGraph/qzObject.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>

namespace qz {

class qzInstanceMetaData;

/// The definition (component) shared by every instance of one part: its
/// key/value pairs and the number of instance records attached to it (kept
/// by qzInstanceMetaData, apart from the reference count). No name, no
/// controllers. Record after qzObject's part, from 6.31: the component map;
/// saving below 6.32 sets the stream error. Equals compares the object
/// parts only; Clone copies neither the map nor the count.
class QZSCENEGRAPH_EXPORT qzInstanceDefId : public qzObjectWithoutControllers<qzObject> {
public:
  using tMap = qzVariant::qzVariantMapImpl;
  static const qzRtti TYPE;

  qzInstanceDefId();
  ~qzInstanceDefId() override;
  const qzRtti& GetType() const override;

  const tMap& getComponentMd() const { return mComponentMd; }
  tMap& editComponentMd() { return mComponentMd; }
  std::uint32_t getInstanceCount() const { return mInstanceCount; }

  void Load(qzBaseStream& stream, qzLink* link) override;
  bool PostLink() override { return true; }
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  bool Clone(qzRttiInterface*& target) const override;

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  friend class qzInstanceMetaData;
  void incrementInstanceCount() { ++mInstanceCount; }
  void decrementInstanceCount() {
    if (mInstanceCount > 0) --mInstanceCount;
  }

  tMap mComponentMd;
  std::uint32_t mInstanceCount = 0;
};

} // namespace qz
