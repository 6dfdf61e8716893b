#include <qzSceneGraph/qzDynamic2DGrid.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

constexpr unsigned kInitialVertices = 10;

} // namespace

const qzRtti qzDynamic2DGrid::TYPE("qzCore.qzDynamic2DGrid", &qzLine::TYPE);

qzDynamic2DGrid::qzDynamic2DGrid(unsigned base, unsigned levelCount)
    : qzLine(int(kInitialVertices), int(kInitialVertices), false), mLevels(std::max(levelCount, 1u)),
      mBase(base < 3 ? 2 : base) {
  for (unsigned i = 0; i < kInitialVertices; ++i) {
    setVertexPosition(i, Wm4::Vector3<float>(0, 0, 0));
    setIndex(i, i);
  }
}

qzDynamic2DGrid::~qzDynamic2DGrid() = default;

const qzRtti& qzDynamic2DGrid::GetType() const { return TYPE; }

void qzDynamic2DGrid::refreshGeometry(const qzCamera* camera) {
  if (!camera) return;
  // The camera in the grid's frame, without the scale: the plane is x = 0.
  const qzGenericTransformation<float>& world = getWorldTransform();
  const Wm4::Vector3<float> d = world.GetRotate().Transpose() * (camera->GetLocation() - world.GetTranslate());
  const Wm4::Vector3<double> v(d[1], d[2], d[0]);
  if (v[2] == 0.0 || !std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) return;
  computeLevelOffsets(v);
  if (buildLines()) initGeometryBuffers(v);
}

void qzDynamic2DGrid::computeLevelOffsets(const Wm4::Vector3<double>& v) {
  const double h = std::fabs(v[2]);
  const double base = mBase;
  const double s = mScale;
  const double n = double(mLevels.size());
  // The finest spacing base^e is the first power of the base not below s h.
  const double e = std::ceil(std::log(s * h) / std::log(base));
  double l = std::pow(base, e + n - 1.0);
  double p = v[0];
  double q = v[1];
  for (Level& level : mLevels) {
    // The exact remainder: p - trunc(p / l) * l rounded would leave a foot
    // point far out on the plane many spacings away from 0, and the line
    // loops would then step through numbers too large to count by one.
    p = std::fmod(p, l);
    q = std::fmod(q, l);
    const double reach = std::max(l, (l / s) * std::pow(std::sqrt(l * h * s) / l, 0.65));
    // Rounding can leave the reach a hair below the height when the finest
    // spacing is exactly s h: that level has no extent.
    const double square = (reach - h) * (reach + h);
    const double extent = square > 0.0 ? std::sqrt(square) : 0.0;
    level.offsetX = float(-p);
    level.offsetY = float(-q);
    level.spacing = float(l);
    level.extent = float(extent);
    level.fade = level.extent / float(reach);
    l /= base;
  }
}

bool qzDynamic2DGrid::buildLines() {
  bool changed = false;
  std::size_t j = 0;
  auto produce = [&](const Segment& segment) {
    if (j == mSegments.size()) {
      mSegments.push_back(segment);
      changed = true;
    } else if (!(mSegments[j] == segment)) {
      mSegments[j] = segment;
      changed = true;
    }
    ++j;
  };
  for (std::size_t i = 0; i < mLevels.size(); ++i) {
    const Level& level = mLevels[i];
    const unsigned first = i == 0 ? 0 : 1;  // coarser levels drew the multiples of l
    const double l = level.spacing, a = level.extent;
    // A camera so high that the square's size passes the float range would
    // count lines from -inf to +inf: such a level draws nothing.
    if (!std::isfinite(a) || !std::isfinite(l)) continue;
    const float r = level.fade / level.extent;
    for (int axis = 0; axis < 2; ++axis) {
      const double offset = axis == 0 ? level.offsetX : level.offsetY;
      const double from = std::floor((-a - offset) / l), to = std::floor((a - offset) / l);
      for (double o = from; o <= to; ++o) {
        const double u = o * l + offset;
        for (unsigned m = 1; m <= mBase - first; ++m) {
          const float w = float(u + m * (l / mBase));
          const float extent = level.extent;
          if (!(std::fabs(w) < extent)) continue;
          const float alpha = std::fabs(extent - std::fabs(w)) * r;
          if (axis == 0) {
            produce({w, -extent, w, 0.0f, 0.0f, alpha});
            produce({w, extent, w, 0.0f, 0.0f, alpha});
          } else {
            produce({-extent, w, 0.0f, w, 0.0f, alpha});
            produce({extent, w, 0.0f, w, 0.0f, alpha});
          }
        }
      }
    }
  }
  mSegments.resize(j);
  return changed;
}

void qzDynamic2DGrid::initGeometryBuffers(const Wm4::Vector3<double>& v) {
  const int ends = int(2 * mSegments.size());
  const int capacity = ends + ends / 4;
  const qzVertexBuffer* vertices = getVertexBuffer();
  if (!vertices || vertices->GetVertexQuantity() < ends || vertices->GetAttributes().GetColorChannels(0) != 4) {
    qzAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetColorChannels(0, 4);
    auto* buffer = new qzVertexBuffer(layout, capacity);
    buffer->setResourceState(qzDynamicLoadingResource::DRS_UNCONTROLLED);
    setVertexBuffer(buffer);
  }
  const qzIndexBuffer* indices = getIndexBuffer();
  if (!indices || indices->GetIndexQuantity() < ends) {
    auto* buffer = new qzIndexBuffer(capacity, qzIndexBuffer::IBT_32);
    buffer->setResourceState(qzDynamicLoadingResource::DRS_UNCONTROLLED);
    setIndexBuffer(buffer);
  }
  qzVertexBuffer& vb = *getVertexBuffer();
  qzIndexBuffer& ib = *getIndexBuffer();
  const Wm4::ColorRGBA& color = getColor();
  const float fx = float(v[0]), fy = float(v[1]);
  for (std::size_t j = 0; j < mSegments.size(); ++j) {
    const Segment& s = mSegments[j];
    const int k = int(2 * j);
    vb.Position3(k) = Wm4::Vector3<float>(0.0f, s.x1 + fx, s.y1 + fy);
    vb.Position3(k + 1) = Wm4::Vector3<float>(0.0f, s.x2 + fx, s.y2 + fy);
    vb.Color4(0, k) = Wm4::ColorRGBA(color[0], color[1], color[2], s.alpha1);
    vb.Color4(0, k + 1) = Wm4::ColorRGBA(color[0], color[1], color[2], s.alpha2);
  }
  for (int i = 0; i < ib.GetIndexQuantity(); ++i) ib[i] = i < ends ? i : 0;
  if (qzHardwareRendererInterface* renderer = qzRendererInterface::GetHardwareRenderer()) {
    renderer->deleteGPUData(&vb);
    renderer->deleteGPUData(&ib);
  }
}

} // namespace qz
