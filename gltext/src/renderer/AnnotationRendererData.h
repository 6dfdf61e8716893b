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
#include <qzRendering/qzShader.h>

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
  /// "annotationText", "annotationCopyIdAndDepth", "annotationEdge".
  qzShader* mTextShader = nullptr;
  qzShader* mCopyShader = nullptr;
  qzShader* mEdgeShader = nullptr;
  /// Per priority level 1 to 3 (index 0 unused): text frame, raster frame,
  /// leader, leader symbol, measure leader.
  qzShader* mLevelShaders[4][5] = {};
};

/// Steps 3 to 11 of a frame: programs, targets, backgrounds by priority,
/// the id and depth copy, outlines, leaders and text. Nothing without a
/// pass context, its shader manager, the GL renderer or every program.
void DrawAnnotationFrame(qzGLAnnotationRenderer& renderer, AnnotationRendererData& data,
                         const qzAnnotationRendererInterface::AnnotationRenderSettings& settings,
                         const qzAnnotationRendererInterface::tViewInstances& instances,
                         qzOpenGLPassRenderingContext* context, std::uint8_t mask);

/// The tests' way in.
struct AnnotationRendererAccess {
  static AnnotationRendererData& Data(qzGLAnnotationRenderer& renderer) { return *renderer.mData; }
};

} // namespace qz::impl
