#pragma once

// The data behind the annotation points: what one annotation view shares
// with all its instances (layout, glyph pack, element counts) and what one
// instance owns (its plane axes and its point buffers). Every element is one
// point that the geometry programs expand into a billboard:
//
//   buffer          position  normal   tc0        tc1      tc2      tc3     tc4     tc5
//   text/raster     centre    offset   size px    id,flags colour   shape
//   leader          centre    offset   id,flags   anchor
//   leader symbol   centre    offset   id,flags   anchor   symbol
//   measure leader  centre    offset   id,flags   A        B        offset  arrows
//   glyph           centre    offset   size px    id,flags colour   origin  pack o. pack size
//
// Static attributes are written once per instance; positions (centre,
// offset, id and flags, anchors and measure points) whenever it moves.

#include "layout/AnnotationPackBuilder.h"

#include <qzSceneGraph/qzAnnotationRendererInterface.h>
#include <qzSceneGraph/qzTexture.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <cstdint>
#include <set>
#include <vector>

namespace qz::annotation::impl {

enum BufferKind : int { BUFFER_LEADER = 0, BUFFER_SYMBOL, BUFFER_MEASURE, BUFFER_TEXT_FRAME, BUFFER_GLYPH, BUFFER_COUNT };

/// The vertex layout of a buffer kind (raster frames use the frame layout).
qzAttributes MakeAttributes(BufferKind kind);

/// Frame flags of the points: bit values read by the programs.
enum FrameFlags : int { FP_SCALE_LOCKED = 1, FP_ORIENTATION_LOCKED = 2, FP_IGNORE_Z_TEST = 4 };
/// The frame flags of a tree from its root's frame byte.
int FrameFlagsOf(std::uint8_t frameByte);

struct AnnotationViewData {
  AnnotationPack mPack;
  std::set<std::uint32_t> mInstances;
  /// Texels; 0 x 0 without a pack.
  float mPackSize[2] = {0.0f, 0.0f};
  std::uint32_t mLeaderCount = 0;
  std::uint32_t mSymbolCount = 0;
  std::uint32_t mMeasureCount = 0;
  std::uint32_t mTextFrameCount = 0;
  std::uint32_t mRasterFrameCount = 0;
  qzPointer<qzTexture> mPackTexture;
};

struct InstanceData {
  struct RasterBuffer {
    qzPointer<qzVertexBuffer> mBuffer;
    qzPointer<qzTexture> mTexture;
  };

  /// The plane's X and Y axes in world space (w = 0).
  float mPlaneX[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  float mPlaneY[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  AnnotationViewData* mView = nullptr;
  qzPointer<qzVertexBuffer> mBuffers[BUFFER_COUNT];
  std::vector<RasterBuffer> mRasters;
  bool mPositionsChanged = false;
  /// Ids of this instance's trees at or above the state texture's size are
  /// drawn nowhere.
  std::uint32_t mIdLimit = 0;

  bool isBuilt() const { return mBuffers[BUFFER_TEXT_FRAME] != nullptr; }
  /// Makes the buffers and writes their static attributes.
  void BuildAnnotationVbos(const qzAnnotationView& view);
  /// Writes the positions for the instance's placement.
  void UpdateAnnotationVbos(const qzAnnotationRendererInterface::ViewInstance& instance);
};

/// Counts the elements of a view into its data.
void CountLeaders(const qzAnnotationView& view, AnnotationViewData& data);

} // namespace qz::annotation::impl
