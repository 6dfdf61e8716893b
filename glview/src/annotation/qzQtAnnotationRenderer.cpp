/*
 * Turns annotation trees into Qt scene items and keeps the world positions that belong to them.
 * createSubClassData counts a view's sub-annotations, sizes one record for each, fills the records
 * with hidden items and calls updateSubClassDataPositions, which can run again for the same index
 * when the placement changes. Both steps match records to the tree by a running index alone, so
 * the tree must keep its shape between them. An index stays valid until releaseSubClassData.
 * Picking goes the other way, from the id stored on a scene item back to a record.
 */
#include "qzQtAnnotationRendererPrivate.h"

#include <qzGlView/qzAnnotationGraphicsItem.h>
#include <qzGlView/qzMyQGraphicsNodeItem.h>
#include <qzGlView/qzQtUtils.h>
#include <qzGlView/qzQtAnnotationRenderer.h>

#include <qzSceneGraph/qzAnnotationTreeFunctor.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSystem/qzSystemUtils.h>

#include <QGraphicsItemGroup>
#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QString>

#include <algorithm>

namespace qz {

namespace {

constexpr const char* kLeaderAtlas = "resources/textures/annotation_leader_shape.png";

// One path shared by all renderers. The static sits inside the function, so it is constructed at
// the first call and does not depend on the initialization order of other globals.
std::string& leaderAtlasPath() {
  static std::string path;
  return path;
}

// Head shape -> the atlas tile's top-left corner (32 x 32 tiles). The cross
// is the plus turned by 45 degrees at placement.
const std::pair<int, QPoint> kHeadTiles[] = {{qzAnnotationInterface::HEAD_SQUARE, {0, 0}},
                                             {qzAnnotationInterface::HEAD_CIRCLE, {0, 64}},
                                             {qzAnnotationInterface::HEAD_ARROW, {64, 64}},
                                             {qzAnnotationInterface::HEAD_PLUS, {64, 0}},
                                             {qzAnnotationInterface::HEAD_CROSS, {64, 0}},
                                             {qzAnnotationInterface::HEAD_TRIANGLE, {32, 32}}};

// Items start hidden because they have no position yet; a new line is only the stub from (0, 0) to
// (1, 1). Parenting to the group hands over ownership, and z puts labels and heads (2) above lines
// (1).
template <class Item> Item* hiddenChild(Item* item, QGraphicsItem* group, qreal z, int id) {
  item->setVisible(false);
  item->setParentItem(group);
  item->setZValue(z);
  item->setData(qzQtAnnotationRenderer::kAnnotationIdKey, id);
  return item;
}

QGraphicsLineItem* newLine(QGraphicsItem* group, int id) {
  return hiddenChild(new QGraphicsLineItem(0, 0, 1, 1), group, 1, id);
}

// Builds each sub-annotation's items, in the walk's order.
class CreateSubClassDataFunctor : public annotation::IterateOverAnnotationTreeFunctorInterface {
public:
  CreateSubClassDataFunctor(qzQtAnnotationRenderer& renderer, qzQtAnnotationRendererPrivate& data,
                            QGraphicsScene* scene, ViewInstanceItems& items, const std::vector<std::uint32_t>& ids)
      : mRenderer(renderer), mData(data), mScene(scene), mItems(items), mIds(ids) {}

protected:
  void startProcessingAnnot(const tSubAnnot& entry, bool root) override {
    // An entry without an annotation takes no record. UpdateSubClassDataFunctor has the same test,
    // and the two must stay alike, or positions would land in the wrong records.
    if (mNext >= mItems.mItems.size() || !entry.mAnnot) return;
    // Taken before mNext advances, so it is the root's own record. If the first root has two
    // children, the roots' records are 0 and 3.
    if (root) mItems.mRootRecords.push_back(mNext);
    SubAnnotItems& record = mItems.mItems[mNext++];
    const qzAnnotationInterface& annotation = *entry.mAnnot;
    // Children get the id of their root, because mIdIndex moves on only when a root ends. A root
    // beyond the end of mIds gets -1, which pickAnnotationAt skips.
    const int id = mIdIndex < mIds.size() ? int(mIds[mIdIndex]) : -1;

    record.mGroup = new QGraphicsItemGroup();
    record.mGroup->setFlag(QGraphicsItem::ItemHasNoContents);
    mScene->addItem(record.mGroup);
    record.mItem = hiddenChild(new AnnotationGraphicsItem(annotation, &mRenderer), record.mGroup, 2, id);
    for (const qzAnnotationInterface::Leader& leader : annotation.mLeaders) {
      LeaderItems items;
      items.mLine = newLine(record.mGroup, id);
      const auto head = mData.mLeaderHeads.find(leader.mHead);
      // A shape without an entry in mLeaderHeads leaves mHead null, so users of the record have to
      // test it. The line exists either way.
      if (head != mData.mLeaderHeads.end()) {
        items.mHead = hiddenChild(new QGraphicsPixmapItem(head->second), record.mGroup, 2, id);
        items.mHeadShape = leader.mHead;
      }
      record.mLeaders.push_back(items);
    }
    for (std::size_t i = 0; i < annotation.mMeasureLeaders.size(); ++i) {
      MeasureLeaderItems items;
      for (QGraphicsLineItem*& line : items.mLines) line = newLine(record.mGroup, id);
      record.mMeasureLeaders.push_back(items);
    }
  }
  void endProcessingAnnot(const tSubAnnot&, bool root) override {
    if (root) ++mIdIndex;
  }

private:
  qzQtAnnotationRenderer& mRenderer;
  qzQtAnnotationRendererPrivate& mData;
  QGraphicsScene* mScene;
  ViewInstanceItems& mItems;
  const std::vector<std::uint32_t>& mIds;
  std::size_t mNext = 0;
  std::size_t mIdIndex = 0;
};

// Fills each record's world positions under the placement transform.
class UpdateSubClassDataFunctor : public annotation::IterateOverAnnotationTreeFunctorInterface {
public:
  UpdateSubClassDataFunctor(ViewInstanceItems& items, const qzGenericTransformation<float>& placement)
      : mItems(items), mPlacement(placement) {}

protected:
  void startProcessingAnnot(const tSubAnnot& entry, bool root) override {
    if (mNext >= mItems.mItems.size() || !entry.mAnnot) return;
    SubAnnotItems& record = mItems.mItems[mNext++];
    const qzAnnotationInterface& annotation = *entry.mAnnot;
    // The lock flags are read from the root only and kept in members, so the sub-annotations that
    // follow inherit them until the next root; lock flags set on a child have no effect here.
    if (root) {
      mFrameLocked = (annotation.mFlags & qzAnnotationInterface::FLAG_FRAME_LOCKED) != 0;
      mScaleLocked = (annotation.mFlags & qzAnnotationInterface::FLAG_SCALE_LOCKED) != 0;
    }
    record.mAnchor = mPlacement.ApplyForward(annotation.mPosition, true);
    // Both lengths are checked, so leaders added to the annotation after its items were created
    // are ignored rather than written past the record's end.
    for (std::size_t i = 0; i < record.mLeaders.size() && i < annotation.mLeaders.size(); ++i) {
      record.mLeaders[i].mWorldPoint = mPlacement.ApplyForward(annotation.mLeaders[i].mPosition, true);
    }
    for (std::size_t i = 0; i < record.mMeasureLeaders.size() && i < annotation.mMeasureLeaders.size(); ++i) {
      const qzAnnotationInterface::MeasureLeader& source = annotation.mMeasureLeaders[i];
      MeasureLeaderItems& target = record.mMeasureLeaders[i];
      target.mPoint1 = mPlacement.ApplyForward(source.mPointA, true);
      target.mPoint2 = mPlacement.ApplyForward(source.mPointB, true);
      // The offset is a direction, not a point, hence false, as for the plane axes in
      // updateSubClassDataPositions.
      target.mExtension = mPlacement.ApplyForward(source.mOffset, false);
      target.mArrowDirection = source.mArrowDirection;
    }
    record.mFrameLocked = mFrameLocked;
    record.mScaleLocked = mScaleLocked;
  }

private:
  ViewInstanceItems& mItems;
  const qzGenericTransformation<float>& mPlacement;
  std::size_t mNext = 0;
  bool mFrameLocked = false;
  bool mScaleLocked = false;
};

} // namespace

// The pointers are tested because a record that the creating walk did not reach still holds nulls,
// and a leader may lack a head.
void qzQtAnnotationRendererPrivate::HideItems(SubAnnotItems& record) {
  if (record.mItem) record.mItem->hide();
  for (LeaderItems& leader : record.mLeaders) {
    if (leader.mLine) leader.mLine->hide();
    if (leader.mHead) leader.mHead->hide();
  }
  for (MeasureLeaderItems& measure : record.mMeasureLeaders)
    for (QGraphicsLineItem* line : measure.mLines)
      if (line) line->hide();
}

qzQtAnnotationRenderer::qzQtAnnotationRenderer(QGraphicsView* view, qzPointer<qzNode> annotationRoot, float z)
    : qzGenericControllerInterface(), qzAnnotationRendererInterface(annotationRoot),
      mPrivate(new qzQtAnnotationRendererPrivate()), mScene(view ? view->scene() : nullptr), mView(view) {
  setPriority(1001);
  // The root and its layers are created even without a scene, so getRootItem and the destructor
  // can rely on them. The layers are children of the root and are deleted with it.
  mPrivate->mRootNode = new MyQGraphicsNodeItem();
  mPrivate->mRootNode->setZValue(z);
  if (mScene) mScene->addItem(mPrivate->mRootNode);
  for (std::size_t i = 0; i < mPrivate->mLayers.size(); ++i) {
    MyQGraphicsNodeItem* layer = new MyQGraphicsNodeItem(mPrivate->mRootNode);
    layer->setZValue(qreal(3 - int(i)));
    layer->setFlag(QGraphicsItem::ItemHasNoContents);
    mPrivate->mLayers[i] = layer;
  }

  // The path is read here only, so SetLeaderAtlasPathUtf8 affects renderers constructed after the
  // call, not existing ones.
  const std::string& chosen = leaderAtlasPath();
  const QImage atlas(QString::fromStdString(chosen.empty() ? qzSystemUtils::GetProgramFolder() + kLeaderAtlas : chosen));
  for (const auto& [shape, corner] : kHeadTiles) {
    QPixmap head;
    // If the atlas fails to load, each shape still gets an entry, with a null pixmap. Head items
    // are then created but show nothing.
    if (!atlas.isNull()) {
      head = QPixmap::fromImage(atlas.copy(QRect(corner, QSize(32, 32))))
                 .scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    mPrivate->mLeaderHeads[shape] = head;
  }
}

qzQtAnnotationRenderer::~qzQtAnnotationRenderer() {
  // Runs from the back because releaseSubClassData also trims trailing null slots. The vector can
  // shrink by several slots in one call; the indices passed after that are caught by its range
  // check.
  for (std::size_t index = mPrivate->mViewInstanceData.size(); index > 0; --index) {
    releaseSubClassData(std::uint32_t(index - 1));
  }
  if (mScene && mPrivate->mRootNode->scene() == mScene) mScene->removeItem(mPrivate->mRootNode);
  delete mPrivate->mRootNode;
  delete mPrivate;
}

void qzQtAnnotationRenderer::SetLeaderAtlasPathUtf8(const std::string& path) { leaderAtlasPath() = path; }

QGraphicsItem* qzQtAnnotationRenderer::getRootItem() const { return mPrivate->mRootNode; }

void qzQtAnnotationRenderer::clearController() {}

std::uint32_t qzQtAnnotationRenderer::createSubClassData(const ViewInstance& instance) {
  std::vector<ViewInstanceItems*>& data = mPrivate->mViewInstanceData;
  // Reuses the first released slot before growing, so indices held elsewhere keep their meaning.
  // With slots {A, null, C} the new data gets index 1; with {A, C} it gets index 2.
  auto free = std::find(data.begin(), data.end(), nullptr);
  if (free == data.end()) free = data.insert(data.end(), nullptr);
  const std::uint32_t index = std::uint32_t(free - data.begin());
  ViewInstanceItems* items = new ViewInstanceItems();
  *free = items;
  if (instance.mView && mScene) {
    std::uint32_t count = 0;
    annotation::CountAnnotationFunctor counter(count);
    counter.iterateOverAnnotationTree(instance.mView->mAnnotations);
    // Sized once before the walk, as the functor fills existing records and never appends.
    items->mItems.resize(count);
    CreateSubClassDataFunctor create(*this, *mPrivate, mScene, *items, instance.mAnnotationIds);
    create.iterateOverAnnotationTree(instance.mView->mAnnotations);
  }
  updateSubClassDataPositions(index, instance);
  return index;
}

bool qzQtAnnotationRenderer::updateSubClassDataPositions(std::uint32_t index, const ViewInstance& instance) {
  if (index >= mPrivate->mViewInstanceData.size() || !mPrivate->mViewInstanceData[index]) return false;
  ViewInstanceItems& items = *mPrivate->mViewInstanceData[index];
  qzGenericTransformation<float> plane;
  // Without a view the plane keeps its default-constructed value, and only the axes and the normal
  // below are updated.
  if (instance.mView) instance.mView->getPlaneTransform(plane);
  qzGenericTransformation<float> placement;
  placement.Product(instance.mTransformation, plane);
  if (instance.mView) {
    UpdateSubClassDataFunctor update(items, placement);
    update.iterateOverAnnotationTree(instance.mView->mAnnotations);
  }
  items.mXAxis = placement.ApplyForward(Wm4::Vector3<float>(1.0f, 0.0f, 0.0f), false);
  items.mYAxis = placement.ApplyForward(Wm4::Vector3<float>(0.0f, 1.0f, 0.0f), false);
  items.mPlaneNormal = placement.ApplyForward(Wm4::Vector3<float>(0.0f, 0.0f, 1.0f), false);
  // Only world data is written here, not the scene items; the flag marks that data as changed.
  items.mPositionsChanged = true;
  return true;
}

void qzQtAnnotationRenderer::releaseSubClassData(std::uint32_t index) {
  std::vector<ViewInstanceItems*>& data = mPrivate->mViewInstanceData;
  if (index >= data.size() || !data[index]) return;
  for (SubAnnotItems& record : data[index]->mItems) {
    if (!record.mGroup) continue;
    // The group leaves its parent and its scene before it is deleted, since removeItem passes
    // ownership to the caller. Deleting the group also deletes the label, lines and heads parented
    // to it, so they must not be deleted one by one.
    record.mGroup->setParentItem(nullptr);
    if (record.mGroup->scene()) record.mGroup->scene()->removeItem(record.mGroup);
    delete record.mGroup;
  }
  delete data[index];
  // The slot becomes null instead of being erased, which would shift the indices after it. Only
  // nulls at the end are dropped: releasing index 2 of {A, null, C} leaves {A}.
  data[index] = nullptr;
  while (!data.empty() && !data.back()) data.pop_back();
}

// Pixmaps are shared by name and counted. The first request converts the raster, later ones only
// raise the count, so each call needs one matching releasePixmap.
void qzQtAnnotationRenderer::getPixmap(const std::string& rasterName, QPixmap& out) {
  qzQtAnnotationRendererPrivate::RasterEntry& entry = mPrivate->mRasterPixmaps[rasterName];
  if (entry.mCount == 0) {
    entry.mPixmap = QPixmap::fromImage(qzQtUtils::qzImageToQImage(getRasterData(rasterName)));
  }
  ++entry.mCount;
  out = entry.mPixmap;
}

void qzQtAnnotationRenderer::releasePixmap(const std::string& rasterName) {
  const auto found = mPrivate->mRasterPixmaps.find(rasterName);
  if (found == mPrivate->mRasterPixmaps.end()) return;
  // The last user removes the entry, so the next getPixmap converts the raster again. After two
  // requests, the first release lowers the count to 1 and the second erases the entry.
  if (found->second.mCount <= 1) {
    mPrivate->mRasterPixmaps.erase(found);
  } else {
    --found->second.mCount;
  }
}

// On success, anchor is that of the root annotation, even when the item hit belongs to a
// sub-annotation. The value of id means something only if the result is true, because rejected
// candidates overwrite it too.
bool qzQtAnnotationRenderer::pickAnnotationAt(int x, int y, std::uint32_t& id, Wm4::Vector3<float>& anchor) {
  if (!mView) return false;
  const tAnnotationInstances& annotations = getAnnotationInstanceVector();
  // Qt lists the items topmost first, so the first one that passes all checks wins. Items without
  // an id, such as those of other users of the scene, are passed over.
  for (QGraphicsItem* item : mView->items(x, y)) {
    const QVariant value = item->data(kAnnotationIdKey);
    if (!value.isValid()) continue;
    id = std::uint32_t(value.toInt());
    // An id of -1 turns into 4294967295 here and fails the range check.
    if (id >= annotations.size() || !annotations[id].mViewInstance) continue;
    const AnnotationInstance& annotation = annotations[id];
    const std::uint32_t data = annotation.mViewInstance->mSubClassData;
    if (data >= mPrivate->mViewInstanceData.size() || !mPrivate->mViewInstanceData[data]) continue;
    const ViewInstanceItems& items = *mPrivate->mViewInstanceData[data];
    // The root annotation's own record: records run depth first, so the
    // root's position among the roots is not its record's index once an
    // earlier root has children.
    if (annotation.mIndexInView >= items.mRootRecords.size()) continue;
    const std::size_t record = items.mRootRecords[annotation.mIndexInView];
    if (record >= items.mItems.size()) continue;
    anchor = items.mItems[record].mAnchor;
    return true;
  }
  return false;
}

qzQtAnnotationRenderer::ProjectionResult qzQtAnnotationRenderer::ProjectPointToScreen(
    const Wm4::Vector3<float>& point, const Wm4::Matrix4<float>& m, int width, int height, ProjectionPolicy policy,
    Wm4::Vector3<float>& out) {
  const float x = point[0], y = point[1], z = point[2];
  // The point is multiplied as a row vector, with the translation in the matrix's fourth row. A
  // matrix in column-vector form must be transposed before the call.
  const float cw = x * m[0][3] + y * m[1][3] + z * m[2][3] + m[3][3];
  const float cx = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
  const float cy = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
  out = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
  // No division is possible, so out stays zero. The rejection further down leaves the unclamped
  // normalized coordinates and cw instead; out holds pixels only when the result is not
  // PROJECTION_REJECTED.
  if (cw == 0.0f) return PROJECTION_REJECTED;
  float nx = cx / cw, ny = cy / cw;
  out = Wm4::Vector3<float>(nx, ny, cw);

  ProjectionResult result = PROJECTION_DONE;
  if (cw > 0.0f) {
    // With CLAMP_NONE a point beside the view still counts as PROJECTION_DONE, and its pixel
    // position lies outside the width and height.
    if (policy != CLAMP_NONE) {
      const float clampedX = std::clamp(nx, -1.0f, 1.0f), clampedY = std::clamp(ny, -1.0f, 1.0f);
      if (clampedX != nx || clampedY != ny) result = PROJECTION_CLAMPED;
      nx = clampedX;
      ny = clampedY;
    }
  } else {
    if (policy != CLAMP_ALL) return PROJECTION_REJECTED;
    // Behind the camera: mirrored, then pushed onto the border.
    nx = -nx;
    ny = -ny;
    // Dividing by a negative cw flipped both signs, and the negation undoes that. A point that now
    // falls inside the view moves to its nearest edge, ties going to left, right, bottom, then
    // top. For cx = 1, cy = 0 and cw = -2, nx becomes 0.5; the right edge is nearest at 0.5, so
    // the result lies at x = width, halfway down.
    if (nx >= -1.0f && nx <= 1.0f && ny >= -1.0f && ny <= 1.0f) {
      const float left = nx + 1.0f, right = 1.0f - nx, bottom = ny + 1.0f, top = 1.0f - ny;
      if (left <= right && left <= bottom && left <= top) {
        nx = -1.0f;
      } else if (right <= left && right <= bottom && right <= top) {
        nx = 1.0f;
      } else if (bottom <= left && bottom <= right && bottom <= top) {
        ny = -1.0f;
      } else {
        ny = 1.0f;
      }
    } else {
      nx = std::clamp(nx, -1.0f, 1.0f);
      ny = std::clamp(ny, -1.0f, 1.0f);
    }
    result = PROJECTION_CLAMPED;
  }
  // Screen y grows downward, hence the flip. In an 800 x 600 view, nx = 0.5 and ny = 0.2 give x =
  // 600 and y = 240. The third component stays cw, not a depth in 0 to 1.
  out = Wm4::Vector3<float>((nx + 1.0f) / 2.0f * float(width), (1.0f - (ny + 1.0f) / 2.0f) * float(height), cw);
  return result;
}

} // namespace qz
