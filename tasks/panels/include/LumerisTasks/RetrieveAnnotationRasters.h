#pragma once

#include <LumerisTasks/LumerisTasksExport.h>

#include <qzSceneGraph/qzAnnotationTreeFunctor.h>

#include <QByteArray>

#include <map>

namespace kv::client {
class MetaAnnotationCustomizer;
}

/// Gathers the pictures of the raster annotations of a tree: each raster's
/// name is the internal id of one of the customizer's pictures, whose
/// decoded bytes go into the map under that id (replacing an entry). The
/// map and the customizer are not owned. GUI thread only.
class LUMERISTASKS_EXPORT RetrieveAnnotationRasters
    : public qz::annotation::IterateOverAnnotationTreeFunctorInterface {
public:
  RetrieveAnnotationRasters(std::map<QByteArray, QByteArray>* rasters,
                            const kv::client::MetaAnnotationCustomizer* customizer)
      : mRasters(rasters), mCustomizer(customizer) {}

protected:
  void startProcessingAnnot(const tSubAnnot& entry, bool root) override;

private:
  std::map<QByteArray, QByteArray>* mRasters;
  const kv::client::MetaAnnotationCustomizer* mCustomizer;
};
