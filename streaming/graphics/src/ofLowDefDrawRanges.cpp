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

} // namespace

bool ofLowDefDrawRanges::isBuiltFor(const qz::qzGeometry& model) const {
  const qz::qzVertexBuffer* vertices = model.getVertexBuffer().get();
  const qz::qzIndexBuffer* indices = model.getIndexBuffer().get();
  return mIndexCount >= 0 && vertices && indices && vertices->getDataByte() == mVertexData &&
         indices->getData() == mIndexData && indices->GetIndexQuantity() == mIndexCount;
}

void ofLowDefDrawRanges::build(const qz::qzGeometry& model) {
  mCopies.clear();
  mOffsets.clear();
  mCounts.clear();
  mSelectedIndices = 0;
  const qz::qzVertexBuffer* vertices = model.getVertexBuffer().get();
  const qz::qzIndexBuffer* indices = model.getIndexBuffer().get();
  mVertexData = vertices ? vertices->getDataByte() : nullptr;
  mIndexData = indices ? indices->getData() : nullptr;
  mIndexCount = indices ? indices->GetIndexQuantity() : 0;
  if (mIndexCount <= 0) return;
  const std::uint32_t count = std::uint32_t(mIndexCount);
  const auto readable = [&] {
    if (!mVertexData || !mIndexData || indices->GetIndexType() != qz::qzIndexBuffer::IBT_32) return false;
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
  mOffsets.clear();
  mCounts.clear();
  mSelectedIndices = 0;
  // Column j of the matrix gives clip coordinate j: a . p + d.
  struct Column {
    float a[3], d;
  };
  const auto column = [&](int j) { return Column{{m(0, j), m(1, j), m(2, j)}, m(3, j)}; };
  const Column x = column(0), y = column(1), w = column(3);
  // The side planes, w + x >= 0, w - x >= 0, w + y >= 0, w - y >= 0, each
  // with its normal's length.
  struct Plane {
    float n[3], d, length;
  };
  Plane planes[4];
  for (int p = 0; p < 4; ++p) {
    const Column& c = p < 2 ? x : y;
    const float sign = p % 2 == 0 ? 1.f : -1.f;
    Plane& plane = planes[p];
    for (int k = 0; k < 3; ++k) plane.n[k] = w.a[k] + sign * c.a[k];
    plane.d = w.d + sign * c.d;
    plane.length = std::sqrt(plane.n[0] * plane.n[0] + plane.n[1] * plane.n[1] + plane.n[2] * plane.n[2]);
  }
  const auto length = [](const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
  const float depthSlope = length(w.a);
  // Pixels per unit of length at clip w = 1, across (half the viewport per
  // unit of normalised device coordinates).
  const float pixelsPerUnit = 0.5f * std::max(length(x.a) * float(width), length(y.a) * float(height));

  const auto shown = [&](const Copy& copy) {
    if (copy.radius < 0.f) return true;
    const float* c = copy.centre;
    for (const Plane& plane : planes)
      if (plane.n[0] * c[0] + plane.n[1] * c[1] + plane.n[2] * c[2] + plane.d < -copy.radius * plane.length)
        return false;
    // The sphere's nearest depth bounds its size on the screen; a sphere
    // that reaches the eye's plane is always large enough.
    const float nearest = w.a[0] * c[0] + w.a[1] * c[1] + w.a[2] * c[2] + w.d - copy.radius * depthSlope;
    if (nearest <= 0.f) return true;
    return 2.f * copy.radius * pixelsPerUnit >= nearest;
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
