// The per-frame placement of the annotation items: world positions to
// viewport pixels for the current camera; labels shrink beyond the reading
// distance, vanish when too small, face the viewer or lie in their view's
// plane, and stack by depth.

#include "qzQtAnnotationRendererPrivate.h"

#include <qzGlView/qzAnnotationGraphicsItem.h>
#include <qzGlView/qzMyQGraphicsNodeItem.h>
#include <qzGlView/qzQtAnnotationRenderer.h>

#include <qzSceneGraph/qzAnnotationTreeFunctor.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzScene.h>

#include <QGraphicsItemGroup>
#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QPen>
#include <QTransform>

#include <cmath>
#include <vector>

namespace qz {

namespace {

using V3 = Wm4::Vector3<float>;
using Renderer = qzQtAnnotationRenderer;

constexpr float kAnchorMargin = 2.0f;
// The scene changed (what the placement of every instance depends on).
constexpr std::uint32_t kSceneChangedMask = 0x14;
constexpr std::uint8_t STATE_LOWER_THRESHOLD = 0x08;
constexpr std::uint8_t STATE_HIGHLIGHTED = 0x40;
constexpr std::uint8_t STATE_SCALE_LOCKED = 0x80;

// What the placement of one frame shares, filled by updateController; viewFacing alone is set anew
// for each view instance. pixelFactor is world units per pixel at depth 1, so times a depth it
// turns label pixels into world lengths.
struct FrameContext {
  Wm4::Matrix4<float> view;
  Wm4::Matrix4<float> viewProjection;
  QColor highlight;
  const qzCamera* camera = nullptr;
  float pixelFactor = 0.0f;
  int width = 0;
  int height = 0;
  bool viewFacing = false;
  const qzAnnotationRendererInterface::AnnotationRenderSettings* settings = nullptr;
};

// Where a child label sits on its parent (y up), by anchor location.
QPointF anchorOffset(int location, const QSizeF& child, const QSizeF& parent, float margin) {
  // Offsets run from the parent's centre to the child's. ANCHOR_TL with a child of 20 x 10, a
  // parent of 60 x 20 and margin 2 gives (-20, 17): left edges aligned, the child 2 above the
  // parent.
  const qreal cw = child.width(), ch = child.height(), pw = parent.width(), ph = parent.height();
  switch (location) {
  case qzAnnotationInterface::ANCHOR_BL: return {(cw - pw) / 2, -(ph + ch) / 2 - margin};
  case qzAnnotationInterface::ANCHOR_BC: return {0, -(ph + ch) / 2 - margin};
  case qzAnnotationInterface::ANCHOR_BR: return {(pw - cw) / 2, -(ph + ch) / 2 - margin};
  case qzAnnotationInterface::ANCHOR_TL: return {(cw - pw) / 2, (ph + ch) / 2 + margin};
  case qzAnnotationInterface::ANCHOR_TC: return {0, (ph + ch) / 2 + margin};
  case qzAnnotationInterface::ANCHOR_TR: return {(pw - cw) / 2, (ph + ch) / 2 + margin};
  case qzAnnotationInterface::ANCHOR_LB: return {-(pw + cw) / 2 - margin, (ch - ph) / 2};
  case qzAnnotationInterface::ANCHOR_LC: return {-(pw + cw) / 2 - margin, 0};
  case qzAnnotationInterface::ANCHOR_LT: return {-(pw + cw) / 2 - margin, (ph - ch) / 2};
  case qzAnnotationInterface::ANCHOR_RB: return {(pw + cw) / 2 + margin, (ch - ph) / 2};
  case qzAnnotationInterface::ANCHOR_RC: return {(pw + cw) / 2 + margin, 0};
  case qzAnnotationInterface::ANCHOR_RT: return {(pw + cw) / 2 + margin, (ph - ch) / 2};
  default: return {0, 0};
  }
}

// The pixel position of a world point in front of the camera; false behind
// it (or on its plane).
bool project(const FrameContext& frame, const V3& point, V3& out) {
  return Renderer::ProjectPointToScreen(point, frame.viewProjection, frame.width, frame.height, Renderer::CLAMP_NONE,
                                        out) != Renderer::PROJECTION_REJECTED;
}

V3 viewDirection(const Wm4::Matrix4<float>& view, const V3& v) {
  return V3(v[0] * view[0][0] + v[1] * view[1][0] + v[2] * view[2][0],
            v[0] * view[0][1] + v[1] * view[1][1] + v[2] * view[2][1],
            v[0] * view[0][2] + v[1] * view[1][2] + v[2] * view[2][2]);
}

void placeLeader(LeaderItems& leader, const FrameContext& frame, const QColor& outline, const QPointF& label, float w,
                 float s) {
  V3 pixel;
  if (!project(frame, leader.mWorldPoint, pixel)) {
    leader.mLine->hide();
    if (leader.mHead) leader.mHead->hide();
    return;
  }
  const QPointF tip(pixel[0], pixel[1]);
  leader.mLine->setLine(QLineF(label, tip));
  leader.mLine->setZValue(-(w + 0.1));
  leader.mLine->setPen(QPen(outline));
  leader.mLine->show();
  if (!leader.mHead) return;

  // Products apply their left factor first.
  QTransform transform;
  switch (leader.mHeadShape) {
  case qzAnnotationInterface::HEAD_ARROW:
  case qzAnnotationInterface::HEAD_TRIANGLE: {
    // The head's point (12, 24) lands on the tip and its body turns towards the label. A label
    // straight to the right gives angle 0 and a rotation of 90 degrees, which swings the upright
    // body to the right.
    const double angle = std::atan2(label.y() - tip.y(), label.x() - tip.x()) * 180.0 / M_PI;
    transform = QTransform::fromTranslate(-12, -24) * QTransform::fromScale(s, s) * QTransform().rotate(angle + 90.0) *
                QTransform::fromTranslate(tip.x(), tip.y());
    break;
  }
  case qzAnnotationInterface::HEAD_CROSS:
    transform = QTransform::fromTranslate(-12, -12) * QTransform::fromScale(s, s) * QTransform().rotate(45.0) *
                QTransform::fromTranslate(tip.x(), tip.y());
    break;
  default:
    transform = QTransform::fromTranslate(-12, -12) * QTransform::fromScale(s, s) *
                QTransform::fromTranslate(tip.x(), tip.y());
    break;
  }
  leader.mHead->setTransform(transform);
  leader.mHead->setZValue(-(w + 0.05));
  leader.mHead->show();
}

// Draws a dimension between two measured points. The geometry is built in world space and
// projected point by point; if an extension or dimension line has an end that cannot be projected,
// the whole figure is hidden.
void placeMeasureLeader(MeasureLeaderItems& measure, const FrameContext& frame, const QColor& outline, const V3& anchor,
                        const QPointF& label, float w, float s, bool arrows) {
  using L = MeasureLeaderItems;
  for (QGraphicsLineItem* line : measure.mLines) {
    line->setZValue(-(w + 0.1));
    line->setPen(QPen(outline));
    line->show();
  }
  const auto hideAll = [&] {
    for (QGraphicsLineItem* line : measure.mLines) line->hide();
  };
  const V3& p1 = measure.mPoint1;
  const V3& p2 = measure.mPoint2;
  const V3& v = measure.mExtension;
  V3 s1, s1v, s2, s2v;
  if (!project(frame, p1, s1) || !project(frame, p1 + v, s1v) || !project(frame, p2, s2) ||
      !project(frame, p2 + v, s2v)) {
    hideAll();
    return;
  }
  measure.mLines[L::EXTENSION_1]->setLine(s1[0], s1[1], s1v[0], s1v[1]);
  measure.mLines[L::EXTENSION_2]->setLine(s2[0], s2[1], s2v[0], s2v[1]);

  // The anchor's foot on each extension line; a zero extension has its
  // points as feet (no division by zero).
  const float vv = v.Dot(v);
  // Projects the anchor onto the line through the point: p1 = (0, 0, 0), v = (0, 2, 0) and anchor
  // (5, 3, 0) give the factor 6 / 4 and q1 = (0, 3, 0). The factor is not limited to 1, so a foot
  // may lie past the drawn extension.
  const V3 q1 = vv > 0.0f ? p1 + v * ((anchor - p1).Dot(v) / vv) : p1;
  const V3 q2 = vv > 0.0f ? p2 + v * ((anchor - p2).Dot(v) / vv) : p2;
  V3 d = q1 - q2;
  d.Normalize();
  // Half a pixel, scaled, in world units at the depth of the feet.
  const V3 middle = (q1 + q2) * 0.5f;
  const Wm4::Matrix4<float>& view = frame.view;
  const float depth = middle[0] * view[0][2] + middle[1] * view[1][2] + middle[2] * view[2][2] + view[3][2];
  // With depth 10, pixelFactor 0.001 and s = 0.5 this is 0.0025, so the overhang of 60 halves
  // below is 0.15 world units, or 30 scaled pixels.
  const float half = depth * 0.5f * frame.pixelFactor * s;

  V3 e1, e2;
  if (!project(frame, q1 + d * (60.0f * half), e1) || !project(frame, q2 - d * (60.0f * half), e2)) {
    hideAll();
    return;
  }
  measure.mLines[L::DIMENSION]->setLine(e1[0], e1[1], e2[0], e2[1]);
  const auto distance = [&](const V3& p) {
    return std::sqrt((p[0] - label.x()) * (p[0] - label.x()) + (p[1] - label.y()) * (p[1] - label.y()) +
                     p[2] * p[2]);
  };
  const V3& nearer = distance(e1) < distance(e2) ? e1 : e2;
  measure.mLines[L::TO_LABEL]->setLine(label.x(), label.y(), nearer[0], nearer[1]);

  // Hidden before the returns below, so arrows of an earlier frame cannot linger. The loop relies
  // on the four arrow entries being consecutive.
  for (int line = L::ARROW_1A; line <= L::ARROW_2B; ++line) measure.mLines[line]->hide();
  if (!arrows) return;
  // For a nonzero v both feet lie in the plane through the anchor at right angles to v, so d and n
  // are perpendicular and the strokes open by 15 degrees on each side of the line.
  V3 n = v;
  n.Normalize();
  // u points from an arrow's tip back along its body, and d from foot 2 to foot 1. So u1 = d puts
  // the body outside the feet and the arrow points inward. The starting values equal ARROW_ININ,
  // which an unlisted direction therefore gets.
  V3 u1 = d, u2 = -d;
  switch (measure.mArrowDirection) {
  case qzAnnotationInterface::ARROW_ININ: u1 = d; u2 = -d; break;
  case qzAnnotationInterface::ARROW_OUTOUT: u1 = -d; u2 = d; break;
  case qzAnnotationInterface::ARROW_INOUT: u1 = d; u2 = d; break;
  case qzAnnotationInterface::ARROW_OUTIN: u1 = -d; u2 = -d; break;
  default: break;
  }
  // 15 scaled pixels, half the dimension line's overhang, so a body outside the feet still lies on
  // that line.
  const float length = 30.0f * half;
  const float spread = 0.2679f * length; // tan 15 degrees
  const auto arrow = [&](const V3& tip, const V3& u, QGraphicsLineItem* a, QGraphicsLineItem* b) {
    V3 t, left, right;
    const V3 base = tip + u * length;
    if (!project(frame, tip, t) || !project(frame, base + n * spread, left) || !project(frame, base - n * spread, right)) {
      return;
    }
    a->setLine(t[0], t[1], left[0], left[1]);
    b->setLine(t[0], t[1], right[0], right[1]);
    a->show();
    b->show();
  };
  arrow(q1, u1, measure.mLines[L::ARROW_1A], measure.mLines[L::ARROW_1B]);
  arrow(q2, u2, measure.mLines[L::ARROW_2A], measure.mLines[L::ARROW_2B]);
}

// Walks an annotation tree in step with the flat list of its graphics records: the nth entry
// visited takes the nth record, so the records must be in traversal order. Each root entry uses up
// one annotation id, whose state the entries below it share. An object serves one walk, since its
// positions are not reset.
class QtAnnotationUpdateDataVisibilityFunctor : public annotation::IterateOverAnnotationTreeFunctorInterface {
public:
  QtAnnotationUpdateDataVisibilityFunctor(qzQtAnnotationRendererPrivate& data, ViewInstanceItems& items,
                                          const std::vector<std::uint32_t>& ids,
                                          const qzAnnotationRendererInterface::tAnnotationInstances& annotations,
                                          const FrameContext& frame)
      : mData(data), mItems(items), mIds(ids), mAnnotations(annotations), mFrame(frame) {}

protected:
  void startProcessingAnnot(const tSubAnnot& entry, bool root) override {
    // A tree that does not match its records or ids ends the walk for good; later entries would
    // otherwise move another entry's items.
    if (mStopped || mIdIndex >= mIds.size() || mNext >= mItems.mItems.size() || !entry.mAnnot) {
      mStopped = true;
      return;
    }
    SubAnnotItems& record = mItems.mItems[mNext++];
    // Pushed before place(), which climbs this stack from the entry itself, and even for entries
    // that place() then hides, so that child labels still find their parent.
    mOpen.push_back({&entry, &record});
    // An ANCHOR_ABS entry brings its own world anchor, also used by the relative entries below it.
    // The empty test ensures that place() has an anchor to read.
    if (entry.mAnchor == qzAnnotationInterface::ANCHOR_ABS || mAnchors.empty()) mAnchors.push_back(record.mAnchor);
    place(record, root);
  }

  void endProcessingAnnot(const tSubAnnot& entry, bool root) override {
    if (mStopped) return;
    if (root) ++mIdIndex;
    if (entry.mAnchor == qzAnnotationInterface::ANCHOR_ABS && !mAnchors.empty()) mAnchors.pop_back();
    if (!mOpen.empty()) mOpen.pop_back();
  }

private:
  struct Open {
    const tSubAnnot* entry;
    SubAnnotItems* record;
  };

  // Places one label and its leaders, or hides them. Scale and offset come first, then the label's
  // transform or polygon, and the leaders last because they start at the label's resulting
  // position.
  void place(SubAnnotItems& record, bool) {
    const V3 anchor = mAnchors.back();
    const std::uint32_t id = mIds[mIdIndex];
    const std::uint8_t state = id < mAnnotations.size() ? mAnnotations[id].mState : 0;
    const auto& settings = *mFrame.settings;
    if (!(state & qzAnnotationRendererInterface::STATE_VISIBLE)) {
      qzQtAnnotationRendererPrivate::HideItems(record);
      return;
    }

    // Every shown level goes under the top layer; level 0 under none. A
    // group that had lost its layer is shown again when it gets one.
    QGraphicsItem* layer = (state & 3u) ? mData.mLayers[0] : nullptr;
    if (record.mGroup->parentItem() != layer) {
      record.mGroup->setParentItem(layer);
      record.mGroup->setVisible(layer != nullptr);
    }

    V3 screen;
    const bool usable = Renderer::ProjectPointToScreen(anchor, mFrame.viewProjection, mFrame.width, mFrame.height,
                                                       Renderer::CLAMP_NONE, screen) == Renderer::PROJECTION_DONE;
    const float sx = screen[0], sy = screen[1], w = screen[2];
    float s = 1.0f;
    if (w > settings.mMaxOptimalReadingDistance && !record.mScaleLocked && !(state & STATE_SCALE_LOCKED)) {
      // With a reading distance of 50, a label at depth 200 is drawn at a quarter of its size.
      s = settings.mMaxOptimalReadingDistance / w;
    }

    // Offsets of labels anchored on their parent's label, in unscaled label
    // pixels with y up.
    QPointF offset(0, 0);
    // Adds the offsets from this label up to the nearest ANCHOR_ABS one. A label above a label
    // above an absolute one, each 20 high, ends 22 + 22 = 44 up. Reaching the outermost entry
    // without finding ANCHOR_ABS drops the sum and keeps i - 1 from running below 0.
    for (std::size_t i = mOpen.size(); i-- > 0;) {
      if (mOpen[i].entry->mAnchor == qzAnnotationInterface::ANCHOR_ABS) break;
      if (i == 0) {
        offset = QPointF(0, 0);
        break;
      }
      offset += anchorOffset(mOpen[i].entry->mAnchor, mOpen[i].record->mItem->getSize(),
                             mOpen[i - 1].record->mItem->getSize(), kAnchorMargin);
    }
    const float ox = float(offset.x()), oy = float(offset.y());

    if (!usable || s < settings.mMinAnnotationScaleFactor) {
      qzQtAnnotationRendererPrivate::HideItems(record);
      return;
    }
    const std::int32_t lockMode = settings.mOrientationPolicy;
    // Mode 1 keeps every label facing the viewer, mode 2 lays every label in the view's plane, and
    // any other mode lays down only the frame-locked ones.
    const bool inPlane = record.mFrameLocked ? lockMode != 1 : lockMode == 2;
    const QColor outline = (state & STATE_HIGHLIGHTED) ? mFrame.highlight : QColor(Qt::black);

    AnnotationGraphicsItem& label = *record.mItem;
    label.editScreenPolygon().clear();
    QPointF labelPoint;
    bool failed = false;
    if (!inPlane || mFrame.viewFacing) {
      const float threshold =
          (state & STATE_LOWER_THRESHOLD) ? settings.mMinAnnotationScaleFactor : settings.mMinTextScaleFactor;
      // With text and annotation limits of 0.4 and 0.1, a label at scale 0.25 shows its content
      // only if STATE_LOWER_THRESHOLD is set.
      label.setShowContent(s > threshold);
      label.setScale(s);
      if (!inPlane) {
        labelPoint = QPointF(sx + ox * s, sy - oy * s);
        label.setTransform(QTransform::fromTranslate(labelPoint.x(), labelPoint.y()));
      } else {
        const V3 xv = viewDirection(mFrame.view, mItems.mXAxis);
        const V3 yv = viewDirection(mFrame.view, mItems.mYAxis);
        // The plane faces the viewer closely enough for real text, turned to the plane's axes. The
        // offset is the left factor, so it is applied first and turns with them.
        label.setTransform(QTransform::fromTranslate(ox * s, -oy * s) *
                           QTransform(xv[0], yv[0], xv[1], yv[1], sx, sy));
        labelPoint = QPointF(sx + (ox * xv[0] + oy * yv[0]) * s, sy - (ox * xv[1] + oy * yv[1]) * s);
      }
    } else {
      // Lying in the plane, seen at an angle: the projected rectangle.
      const float k = mFrame.pixelFactor * w;
      const V3& x = mItems.mXAxis;
      const V3& y = mItems.mYAxis;
      const V3 centre = anchor + x * (k * ox * s) + y * (k * oy * s);
      const float width = float(label.getSize().width()), height = float(label.getSize().height());
      const float hw = k * s * width / 2.0f;
      const float hh = width > 0.0f ? hw * height / width : 0.0f;
      // In order round the rectangle, or the polygon would cross itself.
      const V3 corners[4] = {centre - x * hw - y * hh, centre - x * hw + y * hh, centre + x * hw + y * hh,
                             centre + x * hw - y * hh};
      QPointF sum(0, 0);
      for (const V3& corner : corners) {
        V3 pixel;
        if (!project(mFrame, corner, pixel)) {
          failed = true;
          break;
        }
        label.editScreenPolygon() << QPointF(pixel[0], pixel[1]);
        sum += QPointF(pixel[0], pixel[1]);
      }
      labelPoint = sum / 4.0;
      // The polygon is already in viewport pixels with the scale worked in, so the item's own
      // scale and transform must be neutral, or they would apply on top of it.
      label.setShowContent(false);
      label.setScale(1.0);
      label.setTransform(QTransform());
    }

    label.updateBounds();
    label.show();
    label.setOutlineColor(outline);
    label.update();
    record.mGroup->setZValue(-w);

    for (LeaderItems& leader : record.mLeaders) placeLeader(leader, mFrame, outline, labelPoint, w, s);
    for (MeasureLeaderItems& measure : record.mMeasureLeaders) {
      placeMeasureLeader(measure, mFrame, outline, anchor, labelPoint, w, s, s > settings.mMinTextScaleFactor);
    }
    // Has to come last: the label and its leaders were shown again above, which would undo an
    // earlier hiding.
    if (failed) qzQtAnnotationRendererPrivate::HideItems(record);
  }

  qzQtAnnotationRendererPrivate& mData;
  ViewInstanceItems& mItems;
  const std::vector<std::uint32_t>& mIds;
  const qzAnnotationRendererInterface::tAnnotationInstances& mAnnotations;
  const FrameContext& mFrame;
  std::vector<Open> mOpen;
  std::vector<V3> mAnchors;
  std::size_t mNext = 0;
  std::size_t mIdIndex = 0;
  bool mStopped = false;
};

} // namespace

// Collects the frame's camera values, then places again only the view instances with changed
// states or positions, or all of them after a scene change. The others keep their items as last
// placed.
void qzQtAnnotationRenderer::updateController(qzGenericRenderingContext* context) {
  qzEngineInterface* engine = context ? context->getEngine() : nullptr;
  if (!engine) return;
  const qzPointer<qzScene> scene = engine->getScene();
  const qzCamera* camera = engine->getCamera();
  if (!scene || !camera) return;
  const bool sceneChanged = (scene->getDirtinessFlags() & kSceneChangedMask) != 0;

  FrameContext frame;
  frame.view = camera->getView();
  frame.viewProjection = camera->getView() * camera->getProjection();
  const Wm4::ColorRGB highlight = editRendererSettings().computePulsedHighlightColor(double(context->mLastUpdateTimeMs));
  frame.highlight = QColor::fromRgbF(highlight[0], highlight[1], highlight[2], 1.0);
  frame.camera = camera;
  engine->getViewport(frame.width, frame.height);
  float rMin, rMax, uMin, uMax, dMin, dMax;
  camera->GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
  // The view's width at distance dMin, per pixel and per unit of depth: -0.4 to 0.4 at dMin 0.5
  // over 800 pixels gives 0.002. A view without width gets 0 instead of a division by zero.
  frame.pixelFactor = frame.width > 0 && dMin != 0.0f ? (rMax - rMin) / float(frame.width) / dMin : 0.0f;
  frame.settings = &editRendererSettings();

  std::vector<std::uint32_t> ids;
  for (const auto& entry : getViewInstanceMap()) ids.push_back(entry.first);
  for (std::uint32_t instanceId : ids) {
    const tViewInstances::iterator position = findViewInstance(instanceId);
    ViewInstance& instance = *position->second;
    if (instance.mSubClassData >= mPrivate->mViewInstanceData.size() ||
        !mPrivate->mViewInstanceData[instance.mSubClassData]) {
      continue;
    }
    ViewInstanceItems& items = *mPrivate->mViewInstanceData[instance.mSubClassData];
    bool statesChanged = false;
    updateCumulatedStates(position, statesChanged, nullptr, nullptr);
    if (!statesChanged && !sceneChanged && !items.mPositionsChanged) continue;
    items.mPositionsChanged = false;
    // For unit vectors 0.97 means within about 14 degrees; the absolute value accepts the plane's
    // back as well.
    frame.viewFacing = std::fabs(camera->GetDVector().Dot(items.mPlaneNormal)) > 0.97f;
    // No accumulated state or no view hides the whole instance without a walk through its tree.
    if (instance.mCumulatedStates != 0 && instance.mView) {
      QtAnnotationUpdateDataVisibilityFunctor visibility(*mPrivate, items, instance.mAnnotationIds,
                                                         getAnnotationInstanceVector(), frame);
      visibility.iterateOverAnnotationTree(instance.mView->mAnnotations);
    } else {
      for (SubAnnotItems& record : items.mItems) qzQtAnnotationRendererPrivate::HideItems(record);
    }
  }
}

} // namespace qz
