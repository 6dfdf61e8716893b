#pragma once

#include <qzSceneGraph/qzAnnotationInterface.h>

#include <string>

namespace qz {

/// The annotation that shows a picture, fetched by name by the renderers,
/// at a size given in em. Binary form from 6.15: the annotation part, the
/// raster name, the size (two floats). Variant form: the annotation keys,
/// "sizeem" and "rastername".
class QZSCENEGRAPH_EXPORT qzAnnotationRaster : public qzAnnotationInterface {
public:
  qzAnnotationRaster();
  qzAnnotationRaster(const qzAnnotationRaster& other);
  qzAnnotationRaster& operator=(const qzAnnotationRaster& other);
  ~qzAnnotationRaster() override;

  void load(qzBaseStream& stream) override;
  int getDiskUsed(const qzBaseStream& stream) const override;
  void save(qzBaseStream& stream) const override;
  bool saveToVariant(tMap& out) const override;
  bool loadFromVariant(const tMap& in, const qzStreamVersion& version, tErrors& errors) override;

  std::string mRasterName;
  Wm4::Vector2<float> mSizeEm{1.0f, 1.0f};
};

} // namespace qz
