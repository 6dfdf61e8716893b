#pragma once

// What the SVG and DXF drawings share: finding the vectorial metadata, the
// page mapping of world points, the segments of a line that reach the page,
// the segment count, and numbers printed as the C locale prints them.

#include "ExportSupport.h"

#include <qzMeshDrivers/qzVectorialMetadata.h>
#include <qzSceneGraph/qzLine.h>

#include <cmath>
#include <locale>
#include <sstream>

namespace qz::meshexport {

inline const qzVectorialMetadata* vectorialMetadata(const qzSpatial& root) {
  for (std::uint32_t i = 0; i < root.getMetadataQuantity(); ++i) {
    const qzMetadataInterface* metadata = root.getMetadataAt(i);
    if (metadata && metadata->getMetadataTypeId() == qzVectorialMetadata::MetadataTypeId &&
        metadata->IsDerived(qzVectorialMetadata::TYPE))
      return static_cast<const qzVectorialMetadata*>(metadata);
  }
  return nullptr;
}

/// The page mapping of a metadata, copied at the start of an export.
class PageMapping {
public:
  /// flipHeight: the page y runs downwards from that height (SVG); 0 keeps
  /// it as mapped (DXF).
  PageMapping(const qzVectorialMetadata& metadata, float flipHeight) : mFlip(flipHeight) {
    std::copy(std::begin(metadata.mProjection), std::end(metadata.mProjection), mP);
    std::copy(std::begin(metadata.mPageTransform), std::end(metadata.mPageTransform), mPage);
  }

  /// The page point of a world point; false where the projection divides by
  /// zero or the point is not finite.
  bool map(const Wm4::Vector3<float>& p, float& u, float& v) const {
    const float w = mP[3] * p[0] + mP[7] * p[1] + mP[11] * p[2] + mP[15];
    if (w == 0.0f) return false;
    const float x = (mP[0] * p[0] + mP[4] * p[1] + mP[8] * p[2] + mP[12]) / w;
    const float y = (mP[1] * p[0] + mP[5] * p[1] + mP[9] * p[2] + mP[13]) / w;
    u = mPage[0] * x + mPage[1] * y + mPage[4];
    v = mPage[2] * x + mPage[3] * y + mPage[5];
    if (mFlip != 0.0f) v = mFlip - v;
    return std::isfinite(u) && std::isfinite(v);
  }

private:
  float mP[16];
  float mPage[6];
  float mFlip;
};

/// Calls segment(i, j, ui, vi, uj, vj) for each index pair (2s, 2s + 1) of
/// the line whose ends are vertices and map onto the page, in order; an odd
/// last index is ignored.
template <class Segment>
void forEachPageSegment(const qzLine& line, const GeometryData& data, const PageMapping& page, Segment&& segment) {
  const qzGenericTransformation<float>& world = line.getWorldTransform();
  for (int s = 0; s + 1 < data.indexCount(); s += 2) {
    const std::uint32_t i = data.index(s), j = data.index(s + 1);
    float ui, vi, uj, vj;
    if (!data.isVertex(i) || !data.isVertex(j) || !page.map(world.ApplyForward(data.position(i), true), ui, vi) ||
        !page.map(world.ApplyForward(data.position(j), true), uj, vj))
      continue;
    segment(i, j, ui, vi, uj, vj);
  }
}

/// The count pass: half the index count of every line.
struct SegmentCount {
  bool operator()(qzSpatial& spatial) {
    if (!spatial.IsDerived(qzLine::TYPE)) return true;
    const auto& line = static_cast<const qzLine&>(spatial);
    if (line.getIndexBuffer()) segments += std::uint64_t(std::max(line.getIndexBuffer()->GetIndexQuantity(), 0) / 2);
    return true;
  }
  std::uint64_t segments = 0;
};

/// A text stream printing numbers as the C locale does (floats with six
/// significant digits, shortest of fixed and exponent form).
class CText : public std::ostringstream {
public:
  CText() { imbue(std::locale::classic()); }
};

} // namespace qz::meshexport
