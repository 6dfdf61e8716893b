/*
 * Collects the image bytes of raster annotations into a map keyed by raster name, skipping other
 * annotation types and doing nothing until both the map and the customizer are set.
 */
#include <LumerisTasks/RetrieveAnnotationRasters.h>

#include <LumerisTasks/MetaAnnotationCustomizer.h>

#include <qzSceneGraph/qzAnnotationRaster.h>

void RetrieveAnnotationRasters::startProcessingAnnot(const tSubAnnot& entry, bool) {
  const qz::qzAnnotationInterface* annotation = entry.mAnnot.get();
  if (!annotation || !mRasters || !mCustomizer ||
      annotation->getAnnotationType() != qz::qzAnnotationInterface::TYPE_RASTER)
    return;
  const auto& raster = static_cast<const qz::qzAnnotationRaster&>(*annotation);
  const QString id = QString::fromStdString(raster.mRasterName);
  // The customizer holds the image as Base64 text, so it is decoded here.
  const kv::client::MetaAnnotationCustomizer::RasterData& data =
      mCustomizer->getRasterDataByInternalId(id);
  (*mRasters)[id.toUtf8()] = QByteArray::fromBase64(data.data.toUtf8());
}
