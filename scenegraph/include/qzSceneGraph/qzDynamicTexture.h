#pragma once

#include <qzSceneGraph/qzTexture.h>

namespace qz {

/// A texture bound to one image for its whole life and sampled without mip
/// levels (compound type 0): SetImage does nothing and mip-map filters are
/// stored as their single-level counterparts.
class QZSCENEGRAPH_EXPORT qzDynamicTexture : public qzTexture {
public:
  static const qzRtti TYPE;

  qzDynamicTexture();
  /// The physical id is attached at once.
  qzDynamicTexture(const char* name, qzImage* image);
  ~qzDynamicTexture() override;

  const qzRtti& GetType() const override;
  bool Equals(const qzRttiInterface* other) const override;
  bool Clone(qzRttiInterface*& target) const override;

  void SetImage(qzImage*) override {}
  /// 2 and 3 store 0, 4 and 5 store 1, other values as given.
  void SetFilterType(FilterType filter) override;

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();
};

} // namespace qz
