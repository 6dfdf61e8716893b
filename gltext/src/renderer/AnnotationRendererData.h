#pragma once

// The annotation renderer's private data: the state texture (one byte per
// annotation id), the per-instance slots, the data shared per view, the
// raster texture catalog, the leader shape, the text context and the
// render targets.

#include "AnnotationBuffers.h"
#include "layout/AnnotationPackBuilder.h"

#include <qzGLText/qzGLAnnotationRenderer.h>

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/qzGPUTextureBuffer.h>

#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzTexture.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qz::impl {

struct AnnotationRendererData {
  explicit AnnotationRendererData(const annotation::AnnotationRenderMetrics& metrics);

  qzGPUTextureBuffer mStateTexture;
  std::vector<std::unique_ptr<annotation::impl::InstanceData>> mSlots;
  qzPointer<FrameBufferObject> mTargets[3];
  AnnotationTextureSource mSources[3];
  std::string mCatalogName = "AnnotationRasterTextureCatalog";
  std::map<std::string, qzPointer<qzTexture>> mRasterCatalog;
  qzPointer<qzImage> mLeaderShapeImage;
  qzPointer<qzTexture> mLeaderShapeTexture;
  std::map<const qzAnnotationView*, std::unique_ptr<annotation::impl::AnnotationViewData>> mViews;
  annotation::impl::AnnotationTextContext mTextContext;
  float mScaleFactor = 1.0f;
  /// Ids refused so far (each instance logs its own once).
  std::uint64_t mRefusedIds = 0;
};

/// The tests' way in.
struct AnnotationRendererAccess {
  static AnnotationRendererData& Data(qzGLAnnotationRenderer& renderer) { return *renderer.mData; }
};

} // namespace qz::impl
