/*
 * Collects the raster names of the annotations it is shown, skipping entries that are not rasters
 * or have no name.
 */
#include <TaskCore/GetRasterIdFunctor.h>

#include <qzSceneGraph/qzAnnotationRaster.h>

namespace kv::client {

void GetRasterIdFunctor::startProcessingAnnot(const tSubAnnot& entry, bool) {
  const auto* raster = dynamic_cast<const qz::qzAnnotationRaster*>(entry.mAnnot.get());
  if (raster && !raster->mRasterName.empty())
    mIds.insert(QByteArray::fromStdString(raster->mRasterName));
}

} // namespace kv::client
