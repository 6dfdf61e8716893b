/*
 * Checks what the annotation renderer keeps for its view instances and writes into their vertex
 * buffers, without looking at a drawn image. A test adds instances of a view and calls
 * renderAnnotations with a null pass, the step that builds the buffers and refills changed
 * positions, and then reads them. TestRenderer opens up the internals, leading from an instance
 * number to its slot and on to its InstanceData. MakeView supplies the common scene, and the
 * expected counts and coordinates follow from its values, so the two must be changed together.
 */
#include <qzGLText/qzGLAnnotationRenderer.h>

#include "renderer/AnnotationRendererData.h"

#include "GLTextTestSupport.h"
#include "QzLogCapture.h"
#include "RendererTestSupport.h"

#include <qzSceneGraph/qzAnnotationRaster.h>
#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzAnnotationView.h>

#include <gtest/gtest.h>

using namespace qz;
using qz::annotation::impl::BUFFER_GLYPH;
using qz::annotation::impl::BUFFER_LEADER;
using qz::annotation::impl::BUFFER_MEASURE;
using qz::annotation::impl::BUFFER_SYMBOL;
using qz::annotation::impl::BUFFER_TEXT_FRAME;
using qz::annotation::impl::InstanceData;

namespace {

// The renderer's hooks through the interface's public calls.
class TestRenderer : public qzGLAnnotationRenderer {
public:
  // The fonts must be in place before the first view is added, because text is laid out in
  // addViewInstance: one test reads the glyph total without ever rendering.
  TestRenderer() : qzGLAnnotationRenderer(nullptr, annotation::AnnotationRenderMetrics()) {
    qztest::RegisterTestFonts(editFontLoader());
    editFontLoader().setGetFontDataCallback(&annotation::FontLoader::ReadFileCallback, nullptr);
  }
  impl::AnnotationRendererData& data() { return impl::AnnotationRendererAccess::Data(*this); }
  // Goes from the instance number to the stored slot index and from there to the slot's data. An
  // unknown number gives null. The pointer is borrowed from the slot, so don't use it after the
  // instance is removed.
  InstanceData* instanceData(std::uint32_t instanceId) {
    const auto& map = getViewInstanceMap();
    const auto it = map.find(instanceId);
    if (it == map.end()) return nullptr;
    return data().mSlots.at(it->second->mSubClassData).get();
  }
  // Unlike instanceData, this throws on an unknown instance number.
  std::uint32_t slotOf(std::uint32_t instanceId) { return getViewInstanceMap().at(instanceId)->mSubClassData; }
};

// Builds one tree: a text root with two glyphs, two leaders of which one has a head, one measure
// leader and two raster children. The view's origin is away from zero so that a test notices if it
// is left out of the positions.
qzPointer<qzAnnotationView> MakeView() {
  qzPointer<qzAnnotationView> view = new qzAnnotationView();
  view->SetName("plan");
  view->mOrigin = {10.0f, 0.0f, 0.0f};
  qzPointer<qzAnnotationText> text = new qzAnnotationText();
  text->mDefaultTextProperties.setFontName("DejaVu Sans");
  text->setText("Hi");
  text->mPosition = {1.0f, 2.0f, 0.0f};
  // 51 is 0.2 of 255, a value that shows whether the colour reaches the buffers scaled to the
  // range 0 to 1.
  text->mColor = {255, 0, 51};
  text->mFlags = qzAnnotationInterface::FRAME_FLAG_RIGHT | qzAnnotationInterface::FLAG_SCALE_LOCKED;
  text->mLeaders.emplace_back(Wm4::Vector3<float>(5.0f, 5.0f, 0.0f));
  qzAnnotationInterface::Leader arrow(Wm4::Vector3<float>(6.0f, 0.0f, 0.0f));
  arrow.mHead = qzAnnotationInterface::HEAD_ARROW;
  text->mLeaders.push_back(arrow);
  text->mMeasureLeaders.emplace_back();
  // A child attached to the frame shares its centre; a free one has its own.
  qzPointer<qzAnnotationRaster> attached = new qzAnnotationRaster();
  attached->mRasterName = "logo";
  // Far from the root on purpose: if an attached child used its own position, its x would come out
  // as 10 + 100 = 110 instead of the root's 11.
  attached->mPosition = {100.0f, 100.0f, 0.0f};
  qzPointer<qzAnnotationRaster> free = new qzAnnotationRaster();
  free->mRasterName = "logo";
  free->mPosition = {-3.0f, 0.0f, 0.0f};
  qzAnnotationInterface::SubAnnot a, f;
  a.mAnnot = attached.get();
  a.mAnchor = qzAnnotationInterface::ANCHOR_RC;
  f.mAnnot = free.get();
  f.mAnchor = qzAnnotationInterface::ANCHOR_ABS;
  // The order matters: the attached raster becomes point 0 of the raster buffer and the free one
  // point 1.
  text->editSubAnnots() = {a, f};
  view->mAnnotations.push_back(text.get());
  return view;
}

class qzGLTextRendererData : public qztest::RendererTest {};

TEST_F(qzGLTextRendererData, InstancesShareOnePackAndFreeItWithTheLast) {
  TestRenderer renderer;
  const qzPointer<qzAnnotationView> view = MakeView();
  ASSERT_TRUE(renderer.addViewInstance(view, qzGenericTransformation<float>(), 1, qzAnnotationRendererInterface::STATE_VISIBLE | 1));
  // The second instance is hidden and still shares the layout, so sharing depends on the view and
  // not on the state.
  ASSERT_TRUE(renderer.addViewInstance(view, qzGenericTransformation<float>(), 2, 0));
  ASSERT_EQ(renderer.data().mViews.size(), 1u);
  // The reference ends with the last instance of the view, so it is used only before the removals
  // below.
  const auto& shared = *renderer.data().mViews.begin()->second;
  EXPECT_EQ(shared.mInstances.size(), 2u);
  EXPECT_EQ(shared.mLeaderCount, 2u);
  EXPECT_EQ(shared.mSymbolCount, 1u);
  EXPECT_EQ(shared.mMeasureCount, 1u);
  EXPECT_EQ(shared.mTextFrameCount, 1u);
  EXPECT_EQ(shared.mRasterFrameCount, 2u);
  EXPECT_EQ(shared.mPack.mGlyphTotal, 2u);
  EXPECT_GT(shared.mPackSize[0], 0.0f);
  EXPECT_EQ(renderer.instanceData(1)->mView, renderer.instanceData(2)->mView);

  ASSERT_TRUE(renderer.removeViewInstance(1, nullptr));
  // Instance 2 still uses the shared entry, so removing instance 1 must not free it.
  EXPECT_EQ(renderer.data().mViews.size(), 1u);
  // The released slot is handed out again.
  const std::uint32_t freed = 0;
  ASSERT_TRUE(renderer.addViewInstance(view, qzGenericTransformation<float>(), 3, 0));
  EXPECT_EQ(renderer.slotOf(3), freed);
  ASSERT_TRUE(renderer.removeViewInstance(2, nullptr));
  ASSERT_TRUE(renderer.removeViewInstance(3, nullptr));
  EXPECT_TRUE(renderer.data().mViews.empty());
}

TEST_F(qzGLTextRendererData, BuffersHoldOnePointPerElement) {
  TestRenderer renderer;
  const qzPointer<qzAnnotationView> view = MakeView();
  qzGenericTransformation<float> placement;
  placement.SetTranslate(Wm4::Vector3<float>(0.0f, 0.0f, 7.0f));
  ASSERT_TRUE(renderer.addViewInstance(view, placement, 1, qzAnnotationRendererInterface::STATE_VISIBLE | 2));
  bool visible = false;
  // No pass is needed to fill the buffers, so their contents can be checked without a camera or a
  // target.
  renderer.renderAnnotations(nullptr, visible);
  EXPECT_TRUE(visible);
  // This reference and frames below are kept across the second render, which therefore has to
  // refill the same buffers in place.
  InstanceData& data = *renderer.instanceData(1);
  ASSERT_TRUE(data.isBuilt());
  EXPECT_FALSE(data.mPositionsChanged);
  const std::uint32_t id = renderer.getAnnotationIdsOfView(1)->at(0);
  // The state texture holds one byte per annotation, indexed by the annotation's id and not by the
  // instance number.
  EXPECT_EQ(renderer.data().mStateTexture.getData()[id], qzAnnotationRendererInterface::STATE_VISIBLE | 2);

  qzVertexBuffer& frames = *data.mBuffers[BUFFER_TEXT_FRAME];
  // In x that is origin 10 plus position 1, giving 11; z comes from the placement alone.
  ASSERT_EQ(frames.GetVertexQuantity(), 1);
  // World = placement x plane: the view's origin and the placement add up.
  EXPECT_FLOAT_EQ(frames.PositionTuple(0)[0], 11.0f);
  EXPECT_FLOAT_EQ(frames.PositionTuple(0)[1], 2.0f);
  EXPECT_FLOAT_EQ(frames.PositionTuple(0)[2], 7.0f);
  EXPECT_FLOAT_EQ(frames.TCoordTuple(1, 0)[0], float(id));
  EXPECT_FLOAT_EQ(frames.TCoordTuple(1, 0)[1], 1.0f);  // scale locked
  // The frame colour as fractions: 255 / 255 = 1 and 51 / 255 = 0.2.
  EXPECT_FLOAT_EQ(frames.TCoordTuple(2, 0)[0], 1.0f);
  EXPECT_FLOAT_EQ(frames.TCoordTuple(2, 0)[2], 0.2f);
  EXPECT_FLOAT_EQ(frames.TCoordTuple(3, 0)[0], float(qzAnnotationInterface::FRAME_FLAG_RIGHT));

  EXPECT_EQ(data.mBuffers[BUFFER_GLYPH]->GetVertexQuantity(), 2);
  EXPECT_EQ(data.mBuffers[BUFFER_LEADER]->GetVertexQuantity(), 2);
  // Only the leader with a head has a symbol point.
  ASSERT_EQ(data.mBuffers[BUFFER_SYMBOL]->GetVertexQuantity(), 1);
  EXPECT_FLOAT_EQ(data.mBuffers[BUFFER_SYMBOL]->TCoordTuple(2, 0)[0], float(qzAnnotationInterface::HEAD_ARROW));
  EXPECT_FLOAT_EQ(data.mBuffers[BUFFER_SYMBOL]->TCoordTuple(1, 0)[0], 16.0f);
  EXPECT_EQ(data.mBuffers[BUFFER_MEASURE]->GetVertexQuantity(), 1);

  // Both rasters share the catalog entry; the attached child takes its
  // root's centre and the free one its own.
  ASSERT_EQ(data.mRasters.size(), 1u);
  qzVertexBuffer& rasters = *data.mRasters[0].mBuffer;
  ASSERT_EQ(rasters.GetVertexQuantity(), 2);
  // The attached child stands at the root's 10 + 1 = 11, and its shift to the right of the root is
  // in the normal instead, which is why that is positive. The free child stands at 10 - 3 = 7 and
  // needs no shift.
  EXPECT_FLOAT_EQ(rasters.PositionTuple(0)[0], 11.0f);
  EXPECT_GT(rasters.NormalTuple(0)[0], 0.0f);
  EXPECT_FLOAT_EQ(rasters.PositionTuple(1)[0], 7.0f);
  EXPECT_FLOAT_EQ(rasters.NormalTuple(1)[0], 0.0f);
  EXPECT_NE(data.mRasters[0].mTexture, nullptr);
  EXPECT_EQ(renderer.data().mRasterCatalog.size(), 1u);

  // Moving refills the positions only.
  const float glyphOrigin = data.mBuffers[BUFFER_GLYPH]->TCoordTuple(3, 1)[0];
  placement.SetTranslate(Wm4::Vector3<float>(0.0f, 0.0f, -1.0f));
  ASSERT_TRUE(renderer.updateViewInstanceXForm(1, placement));
  // The update only marks the positions as stale; the new ones are written by the next
  // renderAnnotations.
  EXPECT_TRUE(data.mPositionsChanged);
  renderer.renderAnnotations(nullptr, visible);
  EXPECT_FLOAT_EQ(frames.PositionTuple(0)[2], -1.0f);
  EXPECT_FLOAT_EQ(data.mBuffers[BUFFER_GLYPH]->TCoordTuple(3, 1)[0], glyphOrigin);

  // Gone with the instance: the catalog drops the unused raster.
  ASSERT_TRUE(renderer.removeViewInstance(1, nullptr));
  // The catalog is looked at after another frame, not straight after the removal. The references
  // to the instance's data must not be used any more here.
  renderer.renderAnnotations(nullptr, visible);
  EXPECT_FALSE(visible);
  EXPECT_TRUE(renderer.data().mRasterCatalog.empty());
}

TEST_F(qzGLTextRendererData, NothingVisibleDrawsNothing) {
  TestRenderer renderer;
  // Starts as true to show that the renderer writes the flag even when it has no instance at all.
  bool visible = true;
  renderer.renderAnnotations(nullptr, visible);
  EXPECT_FALSE(visible);
  ASSERT_TRUE(renderer.addViewInstance(MakeView(), qzGenericTransformation<float>(), 1, 0));
  renderer.renderAnnotations(nullptr, visible);
  EXPECT_FALSE(visible);
  // Buffers are left unbuilt for an instance that has had nothing visible so far.
  EXPECT_FALSE(renderer.instanceData(1)->isBuilt());
}

// The view may change after its layout was made (a document edited by
// someone else): the buffers keep their sizes and nothing is read or
// written past them.
TEST_F(qzGLTextRendererData, ViewGrownAfterItsLayoutStaysInBounds) {
  TestRenderer renderer;
  const qzPointer<qzAnnotationView> view = MakeView();
  ASSERT_TRUE(renderer.addViewInstance(view, qzGenericTransformation<float>(), 1, qzAnnotationRendererInterface::STATE_VISIBLE | 1));
  bool visible = false;
  renderer.renderAnnotations(nullptr, visible);
  // The renderer isn't told of these additions. The view now has four text roots and eight
  // leaders, while the layout still counts one and two.
  for (int i = 0; i < 3; ++i) view->mAnnotations.push_back(MakeView()->mAnnotations.front());
  // Marks the positions as changed, so the next frame walks the grown view again with buffers of
  // the old size.
  ASSERT_TRUE(renderer.updateViewInstanceXForm(1, qzGenericTransformation<float>()));
  renderer.renderAnnotations(nullptr, visible);
  EXPECT_EQ(renderer.instanceData(1)->mBuffers[BUFFER_TEXT_FRAME]->GetVertexQuantity(), 1);
  EXPECT_EQ(renderer.instanceData(1)->mBuffers[BUFFER_LEADER]->GetVertexQuantity(), 2);
}

// Ids index the 262144-byte state texture: the trees past it are refused
// with one CRITICAL line, never written past the texture, and their points
// carry the first id past it, which the programs skip.
TEST_F(qzGLTextRendererData, IdsPastTheStateTextureAreRefused) {
  TestRenderer renderer;
  // Must exist before the view is added, since the message is expected before any frame is
  // rendered.
  qztest::LogCapture log;
  qzPointer<qzAnnotationView> view = new qzAnnotationView();
  view->SetName("many");
  // The limit is 262144, so the ids run from 1 to 262147 and the last four of them don't fit.
  const std::uint32_t count = qzGLAnnotationRenderer::kMaxAnnotationId + 3;
  qzPointer<qzAnnotationInterface> raster = new qzAnnotationRaster();
  // The same raster stands in every place, which keeps the scene small, and still each place gets
  // an id of its own.
  view->mAnnotations.assign(count, raster);
  ASSERT_TRUE(renderer.addViewInstance(view, qzGenericTransformation<float>(), 1, qzAnnotationRendererInterface::STATE_VISIBLE | 1));
  const auto& ids = *renderer.getAnnotationIdsOfView(1);
  // Ids start at 1 (0 is no annotation): 262144 to 262147 are refused.
  ASSERT_EQ(ids.front(), 1u);
  ASSERT_EQ(ids.back(), count);
  EXPECT_EQ(log.count("4 annotation trees of view 'many' have ids at or above 262144 (up to 262147), past the state "
                      "texture: they are not drawn"),
            1);
  bool visible = false;
  renderer.renderAnnotations(nullptr, visible);
  const InstanceData& data = *renderer.instanceData(1);
  // All places share one raster name, so their points end up in a single buffer in the order of
  // the view.
  ASSERT_EQ(data.mRasters.size(), 1u);
  const qzVertexBuffer& points = *data.mRasters[0].mBuffer;
  ASSERT_EQ(std::uint32_t(points.GetVertexQuantity()), count);
  // Point i belongs to id i + 1, so point 262142 has 262143, the last id that fits. The last point
  // would have 262147 and is held at 262144. Floats represent whole numbers of this size exactly,
  // so the ids don't blur in the buffer.
  EXPECT_FLOAT_EQ(points.TCoordTuple(1, 262142)[0], 262143.0f);
  EXPECT_FLOAT_EQ(points.TCoordTuple(1, int(count) - 1)[0], 262144.0f);
  EXPECT_EQ(renderer.data().mStateTexture.getData()[262143], qzAnnotationRendererInterface::STATE_VISIBLE | 1);
}

} // namespace

// The interface takes an instance without a view (it holds no annotation):
// the frames of the other instances still build, and it builds nothing.
TEST_F(qzGLTextRendererData, InstanceWithoutViewIsSkipped) {
  TestRenderer renderer;
  // Adding succeeds even for a null view, so the later steps have to cope with an instance that
  // has no layout.
  ASSERT_TRUE(renderer.addViewInstance(nullptr, qzGenericTransformation<float>(), 1, 0));
  ASSERT_TRUE(renderer.addViewInstance(MakeView(), qzGenericTransformation<float>(), 2,
                                       qzAnnotationRendererInterface::STATE_VISIBLE | 1));
  bool visible = false;
  renderer.renderAnnotations(nullptr, visible);
  EXPECT_TRUE(visible);
  EXPECT_TRUE(renderer.instanceData(2)->isBuilt());
  EXPECT_FALSE(renderer.instanceData(1)->isBuilt());
  // A changed placement must pass through the next frame too, although this instance has no
  // positions to refill.
  ASSERT_TRUE(renderer.updateViewInstanceXForm(1, qzGenericTransformation<float>()));
  renderer.renderAnnotations(nullptr, visible);
  ASSERT_TRUE(renderer.removeViewInstance(1, nullptr));
  ASSERT_TRUE(renderer.removeViewInstance(2, nullptr));
  EXPECT_TRUE(renderer.data().mViews.empty());
}

// A tree's points carry the id of its own place in the view, also after an
// empty place.
TEST_F(qzGLTextRendererData, PointsCarryTheIdOfTheirTreesPlace) {
  TestRenderer renderer;
  qzPointer<qzAnnotationView> view = MakeView();
  // Shifts the text from place 0 to place 1 behind an empty one.
  view->mAnnotations.insert(view->mAnnotations.begin(), nullptr);
  ASSERT_TRUE(renderer.addViewInstance(view, qzGenericTransformation<float>(), 1,
                                       qzAnnotationRendererInterface::STATE_VISIBLE | 1));
  const auto& ids = *renderer.getAnnotationIdsOfView(1);
  // The empty place takes up an id as well, so ids[1] is the text's. Numbering only the trees that
  // exist would put ids[0] into the points, and state changes meant for the text would miss it.
  ASSERT_EQ(ids.size(), 2u);
  bool visible = false;
  renderer.renderAnnotations(nullptr, visible);
  const InstanceData& data = *renderer.instanceData(1);
  EXPECT_FLOAT_EQ(data.mBuffers[BUFFER_TEXT_FRAME]->TCoordTuple(1, 0)[0], float(ids[1]));
  // Leader points carry the id in the first set of texture coordinates, frame points in the
  // second.
  EXPECT_FLOAT_EQ(data.mBuffers[BUFFER_LEADER]->TCoordTuple(0, 0)[0], float(ids[1]));
}
