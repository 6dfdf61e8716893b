/*
 * Turns the laid-out annotations of a view into vertex buffers holding one point per element.
 * CountLeaders totals the elements, BuildAnnotationVbos sizes the buffers from those totals and
 * the glyph pack and writes what does not depend on placement, and UpdateAnnotationVbos writes the
 * positions afterwards. Annotation, frame record and vertex are matched by walk order alone: the
 * writers keep running cursors, so their type tests and skips must stay in step with each other
 * and with the counting.
 */
#include "AnnotationBuffers.h"

#include <qzSceneGraph/qzAnnotationRaster.h>
#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzAnnotationTreeFunctor.h>
#include <qzSceneGraph/qzAnnotationView.h>

#include <algorithm>
#include <cmath>

namespace qz::annotation::impl {
namespace {

// Copies as many floats as the list holds and checks nothing, so the list must not be longer than
// the channel count MakeAttributes gives that unit.
void Set(float* target, std::initializer_list<float> values) {
  std::copy(values.begin(), values.end(), target);
}
void Set3(float* target, const Wm4::Vector3<float>& v) { Set(target, {v[0], v[1], v[2]}); }

// The record of the n-th annotation walked; an empty one when the view grew
// after its layout was made (its new annotations draw nothing until the
// view is laid out again).
const FrameRecord& RecordAt(const AnnotationViewData& view, std::size_t n) {
  // Static because the function returns a reference, which has to outlive the call.
  static const FrameRecord kEmpty;
  return n < view.mPack.mFrames.size() ? view.mPack.mFrames[n] : kEmpty;
}

class CountLeaderFunctor : public IterateOverAnnotationTreeFunctorInterface {
public:
  explicit CountLeaderFunctor(AnnotationViewData& data) : mData(data) {}

protected:
  void startProcessingAnnot(const tSubAnnot& entry, bool) override {
    const qzAnnotationInterface& a = *entry.mAnnot;
    mData.mLeaderCount += std::uint32_t(a.mLeaders.size());
    mData.mMeasureCount += std::uint32_t(a.mMeasureLeaders.size());
    // The comparison adds 0 or 1, so a leader without a head takes no symbol vertex;
    // PositionWriter skips the same leaders.
    for (const auto& leader : a.mLeaders) mData.mSymbolCount += leader.mHead != qzAnnotationInterface::HEAD_NONE;
    mData.mTextFrameCount += a.getAnnotationType() == qzAnnotationInterface::TYPE_TEXT;
    mData.mRasterFrameCount += a.getAnnotationType() == qzAnnotationInterface::TYPE_RASTER;
  }

private:
  AnnotationViewData& mData;
};

// Pre-order walks paired with the view's frame records (same order).
class StaticAttributeWriter : public IterateOverAnnotationTreeFunctorInterface {
public:
  StaticAttributeWriter(InstanceData& instance, const AnnotationViewData& view) : mInstance(instance), mView(view) {
    // Each raster has its own buffer and so its own cursor. Frames with raster indices 0, 1, 0
    // take vertex 0 of buffer 0, vertex 0 of buffer 1 and vertex 1 of buffer 0.
    mRasterCursors.assign(instance.mRasters.size(), 0);
  }

protected:
  void startProcessingAnnot(const tSubAnnot& entry, bool) override {
    // The cursor moves for every annotation, whatever its type, because the records are stored one
    // per annotation walked.
    const FrameRecord& frame = RecordAt(mView, mFrame++);
    const qzAnnotationInterface& a = *entry.mAnnot;
    const Wm4::ColorRGB colour = a.getColorF();
    const float shape = float(a.mFlags & qzAnnotationInterface::FRAME_SHAPE_MASK);
    if (a.getAnnotationType() == qzAnnotationInterface::TYPE_TEXT) {
      qzVertexBuffer& frames = *mInstance.mBuffers[BUFFER_TEXT_FRAME];
      writeFrame(frames, mTextFrame++, frame, colour, shape);
      qzVertexBuffer& glyphs = *mInstance.mBuffers[BUFFER_GLYPH];
      const float* packSize = mView.mPackSize;
      for (const GlyphQuad& quad : frame.mGlyphs) {
        const int i = mGlyph++;
        // The buffer was sized from the pack's glyph total; a quad beyond it is dropped instead of
        // being written past the end.
        if (i >= glyphs.GetVertexQuantity()) break;
        Set(glyphs.TCoordTuple(0, i), {frame.mSize[0], frame.mSize[1]});
        Set(glyphs.TCoordTuple(2, i), {colour[0], colour[1], colour[2]});
        Set(glyphs.TCoordTuple(3, i), {float(quad.mOrigin64thPx[0] / 64), float(quad.mOrigin64thPx[1] / 64)});
        // Without a pack the size is 0 x 0, and this test avoids dividing by it. With a pack,
        // texels become texture coordinates: a quad at texel 64 of a pack 256 wide starts at 0.25.
        const bool packed = packSize[0] > 0.0f && packSize[1] > 0.0f;
        Set(glyphs.TCoordTuple(4, i), {packed ? quad.mPackPosition[0] / packSize[0] : 0.0f,
                                       packed ? quad.mPackPosition[1] / packSize[1] : 0.0f});
        Set(glyphs.TCoordTuple(5, i),
            {packed ? quad.mSize[0] / packSize[0] : 0.0f, packed ? quad.mSize[1] / packSize[1] : 0.0f});
      }
    } else if (a.getAnnotationType() == qzAnnotationInterface::TYPE_RASTER && frame.mRasterIndex >= 0 &&
               std::size_t(frame.mRasterIndex) < mInstance.mRasters.size()) {
      const std::size_t r = std::size_t(frame.mRasterIndex);
      writeFrame(*mInstance.mRasters[r].mBuffer, mRasterCursors[r]++, frame, colour, shape);
    }
  }

private:
  static void writeFrame(qzVertexBuffer& buffer, int i, const FrameRecord& frame, const Wm4::ColorRGB& colour,
                         float shape) {
    // The caller's cursor has already advanced, so a frame that does not fit is dropped without
    // shifting the others.
    if (i >= buffer.GetVertexQuantity()) return;
    Set(buffer.TCoordTuple(0, i), {frame.mSize[0], frame.mSize[1]});
    Set(buffer.TCoordTuple(2, i), {colour[0], colour[1], colour[2]});
    Set(buffer.TCoordTuple(3, i), {shape});
  }

  InstanceData& mInstance;
  const AnnotationViewData& mView;
  std::size_t mFrame = 0;
  int mTextFrame = 0;
  int mGlyph = 0;
  std::vector<int> mRasterCursors;
};

class PositionWriter : public IterateOverAnnotationTreeFunctorInterface {
public:
  PositionWriter(InstanceData& instance, const AnnotationViewData& view, const qzGenericTransformation<float>& world,
                 const std::vector<std::uint32_t>& ids)
      : mInstance(instance), mView(view), mWorld(world), mIds(ids) {
    mRasterCursors.assign(instance.mRasters.size(), 0);
  }

  /// Ids are given per place in the view's list, empty places included,
  /// which the walk skips: each tree is walked with its own place.
  void writeTrees(const std::vector<qzPointer<qzAnnotationInterface>>& roots) {
    // mTree is a member because startProcessingAnnot uses it to look up the id when it meets the
    // root.
    for (mTree = 0; mTree < roots.size(); ++mTree) iterateOverAnnotationTree(roots[mTree].get());
  }

protected:
  void startProcessingAnnot(const tSubAnnot& entry, bool root) override {
    const qzAnnotationInterface& a = *entry.mAnnot;
    const FrameRecord& frame = RecordAt(mView, mFrame++);
    // Id and flags are taken at the root and stay in the members for the rest of the tree, so all
    // its points share one state entry and the root's locks. A place with no id in the list uses
    // 0.
    if (root) {
      const std::uint32_t id = mTree < mIds.size() ? mIds[mTree] : 0;
      // An id the state texture cannot hold is drawn nowhere: its points
      // carry the first id past the texture, which the programs skip.
      mId = float(std::min(id, mInstance.mIdLimit));
      mFlags = float(FrameFlagsOf(a.mFlags));
    }
    // An absolutely anchored annotation pushes its own centre; others use the centre on top of the
    // stack, that of the nearest such ancestor, and differ only by their frame offset. The read
    // below needs a non-empty stack, so a tree has to start with an absolute anchor.
    if (entry.mAnchor == qzAnnotationInterface::ANCHOR_ABS) mCentres.push_back(a.mPosition);
    mPushed.push_back(entry.mAnchor == qzAnnotationInterface::ANCHOR_ABS);
    const Wm4::Vector3<float> centre = mWorld.ApplyForward(mCentres.back(), true);
    const float offset[2] = {frame.mOffset[0], frame.mOffset[1]};

    // Writes the part common to all point kinds. The unit for id and flags varies: frames and
    // glyphs keep their pixel size in unit 0 and use unit 1, while leaders, symbols and measures
    // use unit 0. False means the vertex lies outside the buffer, and the caller must then leave
    // its other attributes alone.
    const auto place = [&](qzVertexBuffer& buffer, int i, int idUnit) {
      if (i >= buffer.GetVertexQuantity()) return false;
      Set3(buffer.PositionTuple(i), centre);
      Set(buffer.NormalTuple(i), {offset[0], offset[1]});
      Set(buffer.TCoordTuple(idUnit, i), {mId, mFlags});
      return true;
    };
    if (a.getAnnotationType() == qzAnnotationInterface::TYPE_TEXT) {
      place(*mInstance.mBuffers[BUFFER_TEXT_FRAME], mTextFrame++, 1);
      // All glyphs of a frame get the frame's centre and offset; what sets them apart is the
      // origin written by StaticAttributeWriter.
      for (std::size_t g = 0; g < frame.mGlyphs.size(); ++g) place(*mInstance.mBuffers[BUFFER_GLYPH], mGlyph++, 1);
    } else if (a.getAnnotationType() == qzAnnotationInterface::TYPE_RASTER && frame.mRasterIndex >= 0 &&
               std::size_t(frame.mRasterIndex) < mInstance.mRasters.size()) {
      const std::size_t r = std::size_t(frame.mRasterIndex);
      place(*mInstance.mRasters[r].mBuffer, mRasterCursors[r]++, 1);
    }
    for (const auto& leader : a.mLeaders) {
      const Wm4::Vector3<float> anchor = mWorld.ApplyForward(leader.mPosition, true);
      qzVertexBuffer& leaders = *mInstance.mBuffers[BUFFER_LEADER];
      const int i = mLeader++;
      if (place(leaders, i, 0)) Set3(leaders.TCoordTuple(1, i), anchor);
      // Leaves before mSymbol advances, which keeps the symbol vertices dense and equal in number
      // to mSymbolCount.
      if (leader.mHead == qzAnnotationInterface::HEAD_NONE) continue;
      qzVertexBuffer& symbols = *mInstance.mBuffers[BUFFER_SYMBOL];
      const int s = mSymbol++;
      if (!place(symbols, s, 0)) continue;
      Set3(symbols.TCoordTuple(1, s), anchor);
      Set(symbols.TCoordTuple(2, s), {float(leader.mHead)});
    }
    for (const auto& measure : a.mMeasureLeaders) {
      qzVertexBuffer& measures = *mInstance.mBuffers[BUFFER_MEASURE];
      const int i = mMeasure++;
      if (!place(measures, i, 0)) continue;
      Set3(measures.TCoordTuple(1, i), mWorld.ApplyForward(measure.mPointA, true));
      Set3(measures.TCoordTuple(2, i), mWorld.ApplyForward(measure.mPointB, true));
      // The two measure points are transformed as points, but the offset is a direction and passes
      // false, as the plane axes do in UpdateAnnotationVbos.
      Set3(measures.TCoordTuple(3, i), mWorld.ApplyForward(measure.mOffset, false));
      Set(measures.TCoordTuple(4, i), {float(measure.mArrowDirection)});
    }
  }
  void endProcessingAnnot(const tSubAnnot&, bool) override {
    // Undoes only what this annotation pushed, so its next sibling sees the parent's centre again.
    if (mPushed.back()) mCentres.pop_back();
    mPushed.pop_back();
  }

private:
  InstanceData& mInstance;
  const AnnotationViewData& mView;
  // The transformation and the id list are held by reference, so the writer must not outlive the
  // call that owns them.
  const qzGenericTransformation<float>& mWorld;
  const std::vector<std::uint32_t>& mIds;
  std::vector<Wm4::Vector3<float>> mCentres;
  std::vector<bool> mPushed;
  std::size_t mFrame = 0;
  std::size_t mTree = 0;
  float mId = 0.0f;
  float mFlags = 0.0f;
  int mTextFrame = 0, mGlyph = 0, mLeader = 0, mSymbol = 0, mMeasure = 0;
  std::vector<int> mRasterCursors;
};

} // namespace

// Entry n of units is the number of floats in texture coordinate unit n. A leader's {2, 3} is id
// and flags, then the anchor. Changing a layout means changing the Set calls of both writers as
// well.
qzAttributes MakeAttributes(BufferKind kind) {
  qzAttributes a;
  a.SetPositionChannels(3);
  a.SetNormalChannels(2);
  std::vector<int> units;
  switch (kind) {
    case BUFFER_TEXT_FRAME: units = {2, 2, 3, 1}; break;
    case BUFFER_LEADER: units = {2, 3}; break;
    case BUFFER_SYMBOL: units = {2, 3, 1}; break;
    case BUFFER_MEASURE: units = {2, 3, 3, 3, 1}; break;
    case BUFFER_GLYPH: units = {2, 2, 3, 2, 2, 2}; break;
    default: break;
  }
  for (std::size_t unit = 0; unit < units.size(); ++unit) a.SetTCoordChannels(int(unit), units[unit]);
  return a;
}

// Translates the annotation's own flag bits to the values the programs read: a root with locked
// scale and an ignored z test gives 1 | 4 = 5.
int FrameFlagsOf(std::uint8_t frameByte) {
  return ((frameByte & qzAnnotationInterface::FLAG_SCALE_LOCKED) ? FP_SCALE_LOCKED : 0) |
         ((frameByte & qzAnnotationInterface::FLAG_FRAME_LOCKED) ? FP_ORIENTATION_LOCKED : 0) |
         ((frameByte & qzAnnotationInterface::FLAG_IGNORE_Z_TEST) ? FP_IGNORE_Z_TEST : 0);
}

void CountLeaders(const qzAnnotationView& view, AnnotationViewData& data) {
  // The functor only adds, so without this reset a second count of the same view would double the
  // totals.
  data.mLeaderCount = data.mSymbolCount = data.mMeasureCount = data.mTextFrameCount = data.mRasterFrameCount = 0;
  CountLeaderFunctor counter(data);
  counter.iterateOverAnnotationTree(view.mAnnotations);
}

// Expects mView to be set, with its pack and counts made from this same view. Calling it again
// replaces all buffers, including the raster list and its textures.
void InstanceData::BuildAnnotationVbos(const qzAnnotationView& view) {
  const AnnotationViewData& data = *mView;
  const auto make = [](BufferKind kind, std::uint64_t count) {
    // Limits the count before the conversion to int, which could otherwise turn a huge total
    // negative.
    qzPointer<qzVertexBuffer> buffer = new qzVertexBuffer(MakeAttributes(kind), int(std::min<std::uint64_t>(count, 1u << 30)));
    buffer->setResourceState(qzDynamicLoadingResource::DRS_UNCONTROLLED);
    return buffer;
  };
  mBuffers[BUFFER_LEADER] = make(BUFFER_LEADER, data.mLeaderCount);
  mBuffers[BUFFER_SYMBOL] = make(BUFFER_SYMBOL, data.mSymbolCount);
  mBuffers[BUFFER_MEASURE] = make(BUFFER_MEASURE, data.mMeasureCount);
  mBuffers[BUFFER_TEXT_FRAME] = make(BUFFER_TEXT_FRAME, data.mTextFrameCount);
  mBuffers[BUFFER_GLYPH] = make(BUFFER_GLYPH, data.mPack.mGlyphTotal);
  mRasters.clear();
  for (const RasterEntry& raster : data.mPack.mRasters) mRasters.push_back({make(BUFFER_TEXT_FRAME, raster.mReferenceCount), nullptr});
  // The writer must be made after mRasters is filled, as its constructor sizes the raster cursors
  // from that list.
  StaticAttributeWriter writer(*this, data);
  writer.iterateOverAnnotationTree(view.mAnnotations);
  mPositionsChanged = true;
}

// Needs the buffers from BuildAnnotationVbos, since the writer dereferences them for every
// element.
void InstanceData::UpdateAnnotationVbos(const qzAnnotationRendererInterface::ViewInstance& instance) {
  mPositionsChanged = false;
  qzGenericTransformation<float> plane;
  instance.mView->getPlaneTransform(plane);
  qzGenericTransformation<float> world;
  world.Product(instance.mTransformation, plane);
  // The axes are transformed as directions and keep any scale in the transformation; ToViewSpace
  // normalises them when they are drawn.
  const Wm4::Vector3<float> x = world.ApplyForward(Wm4::Vector3<float>(1.0f, 0.0f, 0.0f), false);
  const Wm4::Vector3<float> y = world.ApplyForward(Wm4::Vector3<float>(0.0f, 1.0f, 0.0f), false);
  Set(mPlaneX, {x[0], x[1], x[2], 0.0f});
  Set(mPlaneY, {y[0], y[1], y[2], 0.0f});
  PositionWriter writer(*this, *mView, world, instance.mAnnotationIds);
  writer.writeTrees(instance.mView->mAnnotations);
}

} // namespace qz::annotation::impl
