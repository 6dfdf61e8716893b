#include <LiveGenGraphics/ofLowDefDrawRanges.h>

#include "ofLogText.h"

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace of {

namespace {

float readFloat(const std::byte* at) {
  float value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

/// One clip coordinate as a function of the position p: a . p + d.
struct ClipRow {
  double a[3], d;
};

double dot(const double* u, const double* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

/// What one screen axis needs of the matrix, worked out once a frame: the
/// axis's clip row, its products with the w row, and the viewport's scale.
struct ScreenAxis {
  ClipRow row;
  double aa, aw, crossSquared; ///< |a|^2, a . a_w, |a x a_w|^2
  double abs[3], absD;         ///< |a_k| and |d|, for the rounding bound
  double halfPixels;           ///< pixels per unit of normalised coordinates
  int pixels;

  ScreenAxis(const ClipRow& axis, const ClipRow& w, int size) : row(axis), halfPixels(0.5 * size), pixels(size) {
    aa = dot(axis.a, axis.a);
    aw = dot(axis.a, w.a);
    crossSquared = std::max(0.0, aa * dot(w.a, w.a) - aw * aw);
    for (int k = 0; k < 3; ++k) abs[k] = std::fabs(axis.a[k]);
    absD = std::fabs(axis.d);
  }
};

} // namespace

bool ofLowDefDrawRanges::isBuiltFor(const qz::qzGeometry& model) const {
  const qz::qzVertexBuffer* vertices = model.getVertexBuffer().get();
  const qz::qzIndexBuffer* indices = model.getIndexBuffer().get();
  return mIndexCount >= 0 && vertices && indices && vertices->GetID() == mVertexBufferId &&
         indices->GetID() == mIndexBufferId && vertices->getDataByte() == mVertexData &&
         indices->getData() == mIndexData && indices->GetIndexQuantity() == mIndexCount;
}

void ofLowDefDrawRanges::build(const qz::qzGeometry& model) {
  mCopies.clear();
  mOffsets.clear();
  mCounts.clear();
  mSelectedIndices = 0;
  mSelectedWidth = -1;
  const qz::qzVertexBuffer* vertices = model.getVertexBuffer().get();
  const qz::qzIndexBuffer* indices = model.getIndexBuffer().get();
  mVertexBufferId = vertices ? vertices->GetID() : 0;
  mIndexBufferId = indices ? indices->GetID() : 0;
  mVertexData = vertices ? vertices->getDataByte() : nullptr;
  mIndexData = indices ? indices->getData() : nullptr;
  mIndexCount = indices ? indices->GetIndexQuantity() : 0;
  if (mIndexCount <= 0) return;
  const std::uint32_t count = std::uint32_t(mIndexCount);
  const auto readable = [&] {
    // Only a triangle list comes in copies of whole triangles bounded by
    // their vertices (a line or a point reaches past them).
    if (!mVertexData || !mIndexData || indices->GetIndexType() != qz::qzIndexBuffer::IBT_32 ||
        model.getGeometryType() != qz::qzBaseGeometry::GT_TRIMESH)
      return false;
    const qz::qzAttributes& layout = vertices->GetAttributes();
    return layout.GetPositionChannels() == 3 && layout.HasFog();
  };
  if (!readable()) {
    mCopies.push_back({{0.f, 0.f, 0.f}, -1.f, 0, count});
    return;
  }
  const qz::qzAttributes& layout = vertices->GetAttributes();
  const std::byte* data = vertices->getDataByte();
  const std::size_t stride = std::size_t(layout.GetChannelQuantityByte());
  const int positionAt = layout.GetPositionOffsetByte();
  const int fogAt = layout.GetFogOffsetByte();
  const std::int32_t* index = indices->getData();
  const std::int64_t vertexCount = vertices->GetVertexQuantity();

  float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
  std::uint32_t first = 0;
  float id = 0.f;
  bool valid = true;
  const auto close = [&](std::uint32_t end) {
    if (end == first) return;
    Copy copy{{0.5f * (low[0] + high[0]), 0.5f * (low[1] + high[1]), 0.5f * (low[2] + high[2])}, -1.f, first,
              end - first};
    if (valid) {
      const float dx = high[0] - low[0], dy = high[1] - low[1], dz = high[2] - low[2];
      copy.radius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
      // A non-finite position leaves no bound to test: the copy is drawn.
      if (!std::isfinite(copy.radius) || !std::isfinite(copy.centre[0] + copy.centre[1] + copy.centre[2]))
        copy.radius = -1.f;
    }
    mCopies.push_back(copy);
  };
  const std::uint32_t whole = count - count % 3;
  for (std::uint32_t t = 0; t < whole; t += 3) {
    const std::int32_t corners[3] = {index[t], index[t + 1], index[t + 2]};
    const bool inside = std::all_of(corners, corners + 3, [&](std::int32_t v) { return v >= 0 && v < vertexCount; });
    const float triangleId = inside ? readFloat(data + std::size_t(corners[0]) * stride + fogAt) : id;
    if (t == 0 || triangleId != id) {
      close(t);
      first = t;
      id = triangleId;
      valid = true;
      low[0] = low[1] = low[2] = INFINITY;
      high[0] = high[1] = high[2] = -INFINITY;
    }
    // An index past the vertices draws nothing the bound could hold.
    if (!inside) {
      valid = false;
      continue;
    }
    for (const std::int32_t v : corners) {
      const std::byte* position = data + std::size_t(v) * stride + positionAt;
      for (int k = 0; k < 3; ++k) {
        const float c = readFloat(position + 4 * k);
        low[k] = std::min(low[k], c);
        high[k] = std::max(high[k], c);
      }
    }
  }
  close(whole);
  // The indices of an unfinished last triangle go with the last copy, as
  // the whole draw would send them.
  if (whole != count) {
    if (mCopies.empty())
      mCopies.push_back({{0.f, 0.f, 0.f}, -1.f, whole, count - whole});
    else
      mCopies.back().indexCount += count - whole;
  }
  qz::qzLogObject(qz::DEBUG, "memory", qz::qzLog::editPtr())
      << "ofLowDefDrawRanges " << mCopies.size() << " placed copies of " << count / 3 << " triangles use "
      << impl::formatWithUnitPrefix(std::uint64_t(mCopies.size()) * sizeof(Copy), 3, 1, true, true, false)
      << "B of memory";
}

void ofLowDefDrawRanges::select(const Wm4::Matrix4<float>& m, int width, int height) {
  // A view with a NaN in it is never the same (entry-wise equality).
  if (width == mSelectedWidth && height == mSelectedHeight && m == mSelectedView) return;
  mSelectedView = m;
  mSelectedWidth = width;
  mSelectedHeight = height;
  mOffsets.clear();
  mCounts.clear();
  mSelectedIndices = 0;
  // Column j of the matrix gives clip coordinate j.
  const auto column = [&](int j) { return ClipRow{{m(0, j), m(1, j), m(2, j)}, m(3, j)}; };
  const ClipRow w = column(3);
  const ScreenAxis axes[2] = {{column(0), w, width}, {column(1), w, height}};
  // The side planes, w + x >= 0, w - x >= 0, w + y >= 0, w - y >= 0, each
  // with its normal's length.
  struct Plane {
    double n[3], d, length;
  };
  Plane planes[4];
  for (int p = 0; p < 4; ++p) {
    const ClipRow& c = axes[p / 2].row;
    const double sign = p % 2 == 0 ? 1.0 : -1.0;
    Plane& plane = planes[p];
    for (int k = 0; k < 3; ++k) plane.n[k] = w.a[k] + sign * c.a[k];
    plane.d = w.d + sign * c.d;
    plane.length = std::sqrt(dot(plane.n, plane.n));
  }
  const double wLength = std::sqrt(dot(w.a, w.a));
  double wAbs[3];
  for (int k = 0; k < 3; ++k) wAbs[k] = std::fabs(w.a[k]);
  const double wAbsD = std::fabs(w.d);
  // The fill target is the viewport's size, at the origin, one sample at
  // each pixel centre. The vertex shader works in float with this very
  // matrix: a clip coordinate it gives is within kRounding times the sum of
  // its terms' magnitudes of the exact one (four products and three sums,
  // the box's centre and radius rounded to float, with room to spare). The
  // rasteriser then snaps window coordinates to a fixed grid (llvmpipe: a
  // 256th of a pixel) after the divide and the viewport's scale have rounded
  // them too: a 64th of a pixel covers both with margin at any target size
  // we draw.
  constexpr double kRounding = 16.0 * 0x1p-24;
  constexpr double kSnapPixels = 1.0 / 64.0;

  const auto shown = [&](const Copy& copy) {
    if (copy.radius < 0.f) return true;
    const double c[3] = {copy.centre[0], copy.centre[1], copy.centre[2]};
    const double r = copy.radius;
    for (const Plane& plane : planes)
      if (dot(plane.n, c) + plane.d < -r * plane.length) return false;
    const double W = dot(w.a, c) + w.d;
    // A sphere that reaches the eye's plane has no bound on the screen.
    const double nearest = W - r * wLength;
    if (!(nearest > 0.0)) return true;
    const double reach[3] = {std::fabs(c[0]) + r, std::fabs(c[1]) + r, std::fabs(c[2]) + r};
    const double wError = kRounding * (dot(wAbs, reach) + wAbsD);
    const double A = W * W - r * r * wLength * wLength;
    if (!(A > 0.0)) return true;
    const double inverseA = 1.0 / A, inverseNearest = 1.0 / nearest;
    for (const ScreenAxis& axis : axes) {
      // The planes a . p + d - t (a_w . p + w_d) = 0 tangent to the sphere
      // bound the normalised coordinate t: A t^2 - 2 B t + C = 0, whose
      // discriminant B^2 - A C = r^2 (|W a - X a_w|^2 - r^2 |a x a_w|^2) is
      // formed without the cancellation of its terms.
      const double X = dot(axis.row.a, c) + axis.row.d;
      const double B = X * W - r * r * axis.aw;
      double g[3];
      for (int k = 0; k < 3; ++k) g[k] = W * axis.row.a[k] - X * w.a[k];
      const double discriminant = dot(g, g) - r * r * axis.crossSquared;
      if (!(discriminant >= 0.0)) return true;
      const double half = r * std::sqrt(discriminant);
      const double low = (B - half) * inverseA, high = (B + half) * inverseA;
      // The rounding of the vertex shader, carried through the divide by
      // the nearest w of the sphere.
      const double xError = kRounding * (dot(axis.abs, reach) + axis.absD);
      const double tError = (xError + std::max(std::fabs(low), std::fabs(high)) * wError) * inverseNearest;
      const double margin = tError * axis.halfPixels + kSnapPixels;
      // Pixel i has its centre at i + 0.5 in window coordinates.
      const double first = std::ceil((low + 1.0) * axis.halfPixels - margin - 0.5);
      const double last = std::floor((high + 1.0) * axis.halfPixels + margin - 0.5);
      if (std::max(first, 0.0) > std::min(last, double(axis.pixels - 1))) return false;
    }
    return true;
  };
  std::uint32_t end = 0;
  for (const Copy& copy : mCopies) {
    if (!shown(copy)) continue;
    if (!mCounts.empty() && copy.firstIndex == end) {
      mCounts.back() += std::int32_t(copy.indexCount);
    } else {
      mOffsets.push_back(reinterpret_cast<const void*>(std::uintptr_t(copy.firstIndex) * sizeof(std::int32_t)));
      mCounts.push_back(std::int32_t(copy.indexCount));
    }
    end = copy.firstIndex + copy.indexCount;
    mSelectedIndices += copy.indexCount;
  }
}

} // namespace of
