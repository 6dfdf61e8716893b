#pragma once

#include <qzSceneGraph/qzMetadataInterface.h>

namespace qz {

/// The size of the scene's unit (metadata type id 2). Record after the
/// metadata part: the value as a double. Equals does not compare the value.
class QZSCENEGRAPH_EXPORT qzWorldUnitsMetaData : public qzMetadataInterface {
public:
  static const qzRtti TYPE;

  explicit qzWorldUnitsMetaData(double value = 0.001);
  ~qzWorldUnitsMetaData() override;
  const qzRtti& GetType() const override;

  const double& getValue() const { return mValue; }
  void setValue(double value) { mValue = value; }

  void Load(qzBaseStream& stream, qzLink* link) override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  bool Clone(qzRttiInterface*& target) const override;

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  double mValue;
};

} // namespace qz
