/*
 * Keeps the GPU side of annotation drawing in step with the scene's view instances. Adding an
 * instance gives it a slot, and the first instance of a view builds the glyph pack that later
 * instances of that view share. Each frame, renderAnnotations gathers the instances' states into
 * the state texture, builds or refills vertex buffers where needed, draws, and then drops raster
 * textures nobody holds. Slots refer to the per-view data by plain pointer, so that data must
 * outlive the last slot using it. Fonts and texture sources are set from outside and take effect
 * at the next pack build and the next description of the targets.
 */
#include <qzGLText/qzGLAnnotationRenderer.h>

#include "AnnotationRendererData.h"
#include "fonts/GLTextLog.h"

#include <qzGLText/FontLoader.h>

#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzRendererInterface.h>

#include <qzSystem/qzSystemUtils.h>

#include <algorithm>

namespace qz {

using annotation::impl::AnnotationViewData;
using annotation::impl::InstanceData;
using annotation::impl::Log;

namespace impl {

AnnotationRendererData::AnnotationRendererData(const annotation::AnnotationRenderMetrics& metrics)
    : mStateTexture(qzGPUTextureBuffer::ONE_CHANNEL, qzGPUTextureBuffer::GPU_UNSIGNED_BYTE,
                    qzGPUTextureBuffer::ALIGN_8, qzGPUTextureBuffer::PIXEL_BUFFER_UPLOAD),
      mTextContext(metrics) {
  mStateTexture.resizeBuffer(qzGLAnnotationRenderer::kMaxAnnotationId);
  // All ids start at state 0, so an id that the callback has not written yet reads as zero rather
  // than as leftover memory.
  if (std::uint8_t* data = mStateTexture.editData()) std::fill_n(data, mStateTexture.getRealCPUBufferSizeByte(), 0);
  // The targets are created empty here; prepareFbo gives them their descriptors.
  for (auto& target : mTargets) target = new FrameBufferObject(false);
}

} // namespace impl

namespace {

// The leader shape image, beside the program like every resource.
constexpr const char* kLeaderShapePath = "resources/textures/annotation_leader_shape.png";

// The folder and the path are joined without a separator, so the folder has to end in one. An
// empty folder falls back to the working directory, as in
// "./resources/textures/annotation_leader_shape.png".
std::string ProgramRelative(const std::string& path) {
  const std::string folder = qzSystemUtils::GetProgramFolder();
  return folder.empty() ? "./" + path : folder + path;
}

} // namespace

qzGLAnnotationRenderer::qzGLAnnotationRenderer(const qzPointer<qzNode>& root,
                                               const annotation::AnnotationRenderMetrics& metrics)
    : qzAnnotationRendererInterface(root), mData(std::make_unique<impl::AnnotationRendererData>(metrics)) {
  qzPointer<qzImage> image;
  const bool loaded = qzIoManager::edit().editImageIOManager().loadImage(image, ProgramRelative(kLeaderShapePath), "",
                                                                        qzImage::IT_QUANTITY);
  // A missing image is not fatal: the renderer is still constructed, with mLeaderShapeImage left
  // null.
  if (!loaded || !image) {
    Log(WARNING) << "Fail to load annotation_leader_shape.png";
  } else {
    mData->mLeaderShapeImage = image;
  }
}

qzGLAnnotationRenderer::~qzGLAnnotationRenderer() {
  for (std::uint32_t slot = 0; slot < mData->mSlots.size(); ++slot) releaseSubClassData(slot);
}

// Packs are built in createSubClassData, so fonts must be registered before the first instance of
// a view is added. Later ones do not reach a pack that already exists.
annotation::FontLoader& qzGLAnnotationRenderer::editFontLoader() {
  return mData->mTextContext.mFontCache.editFontLoader();
}

void qzGLAnnotationRenderer::setAnnotationScaleFactor(float factor) { mData->mScaleFactor = factor; }
float qzGLAnnotationRenderer::getAnnotationScaleFactor() const { return mData->mScaleFactor; }

void qzGLAnnotationRenderer::setTextureSources(const AnnotationTextureSource& color, const AnnotationTextureSource& id,
                                               const AnnotationTextureSource& depth) {
  mData->mSources[0] = color;
  mData->mSources[1] = id;
  mData->mSources[2] = depth;
  // The sources are stored first because prepareFbo reads them to describe the targets.
  prepareFbo();
}

// Receives the states found by updateCumulatedStates; user must be the AnnotationRendererData that
// renderAnnotations passes along. It writes the CPU copy only, and renderAnnotations uploads that
// once after all instances.
void qzGLAnnotationRenderer::UpdateTextureBufferCallback(std::uint32_t annotationId, std::uint8_t state, void* user) {
  auto* data = static_cast<impl::AnnotationRendererData*>(user);
  // Ids past the texture were refused when their instance was added.
  if (annotationId >= kMaxAnnotationId || !data->mStateTexture.editData()) return;
  data->mStateTexture.editData()[annotationId] = state;
}

// Returns the slot index that the other methods take as their data argument. Released slots are
// reused first: with slots 0, 1 and 2 and slot 1 released, the next instance gets 1. The vector
// never shrinks, so the indices of live instances stay valid.
std::uint32_t qzGLAnnotationRenderer::createSubClassData(const ViewInstance& instance) {
  auto& slots = mData->mSlots;
  auto free = std::find(slots.begin(), slots.end(), nullptr);
  // insert may move the storage, so the iterator has to be taken from its result.
  if (free == slots.end()) free = slots.insert(slots.end(), nullptr);
  *free = std::make_unique<InstanceData>();
  const auto id = std::uint32_t(free - slots.begin());
  InstanceData& data = **free;
  data.mIdLimit = kMaxAnnotationId;

  // Refused ids are counted and logged in one message for the instance. With ids 5, limit and
  // limit + 3, refused is 2 and highest is limit + 3.
  std::uint64_t refused = 0;
  std::uint32_t highest = 0;
  for (std::uint32_t annotationId : instance.mAnnotationIds) {
    if (annotationId < kMaxAnnotationId) continue;
    ++refused;
    highest = std::max(highest, annotationId);
  }
  if (refused) {
    mData->mRefusedIds += refused;
    Log(CRITICAL) << refused << " annotation trees of view '" << (instance.mView ? instance.mView->GetName() : "")
                  << "' have ids at or above " << kMaxAnnotationId << " (up to " << highest
                  << "), past the state texture: they are not drawn";
  }

  const qzAnnotationView* view = instance.mView.get();
  // Instances of one view share this entry. Those without a view share the entry under the null
  // key, whose pack stays empty.
  auto& known = mData->mViews[view];
  if (!known) {
    known = std::make_unique<AnnotationViewData>();
    // If the build fails, mPackSize is left as it was and the instance is still registered.
    if (view && annotation::impl::BuildAnnotationPack(mData->mTextContext, *view, known->mPack)) {
      known->mPackSize[0] = float(known->mPack.mImage->GetBound(0));
      known->mPackSize[1] = float(known->mPack.mImage->GetBound(1));
    }
    if (view) annotation::impl::CountLeaders(*view, *known);
  }
  known->mInstances.insert(id);
  // A plain pointer is enough: the data sits on the heap behind a unique_ptr, so other map entries
  // coming and going do not move it, and mInstances keeps it until its last instance is released.
  data.mView = known.get();
  return id;
}

// Only marks the slot; the buffers are refilled by the next renderAnnotations that has something
// visible. Returns false for an unknown or released slot.
bool qzGLAnnotationRenderer::updateSubClassDataPositions(std::uint32_t data, const ViewInstance&) {
  if (data >= mData->mSlots.size() || !mData->mSlots[data]) return false;
  mData->mSlots[data]->mPositionsChanged = true;
  return true;
}

// Does nothing for an index out of range or a slot already released, so the destructor can call it
// for every index.
void qzGLAnnotationRenderer::releaseSubClassData(std::uint32_t data) {
  auto& slots = mData->mSlots;
  if (data >= slots.size() || !slots[data]) return;
  // Read before the reset, which destroys the slot that holds the pointer.
  AnnotationViewData* view = slots[data]->mView;
  slots[data].reset();
  if (!view) return;
  view->mInstances.erase(data);
  if (!view->mInstances.empty()) return;
  // The entry is searched by its value because the view used as key is not at hand here. Once it
  // is gone, a new instance of the same view builds its pack again.
  for (auto it = mData->mViews.begin(); it != mData->mViews.end(); ++it) {
    if (it->second.get() != view) continue;
    mData->mViews.erase(it);
    break;
  }
}

// Rasters are loaded once per name and shared by all views. The catalog's own reference lasts only
// until the pruning at the end of renderAnnotations, so a caller that keeps the texture must hold
// a reference of its own.
qzTexture* qzGLAnnotationRenderer::getTexture(const std::string& rasterName) {
  auto& slot = mData->mRasterCatalog[rasterName];
  if (!slot) {
    qzPointer<qzImage> image = getRasterData(rasterName);
    slot = new qzTexture(rasterName.c_str(), image.get());
  }
  return slot.get();
}

void qzGLAnnotationRenderer::prepareFbo() {
  // The targets are described once here; their sizes follow the viewport
  // when they are drawn into. A texture taken over by name is one of the
  // pipeline's, which follow the context's size: the request must say so
  // to match it.
  const auto colour = [](const AnnotationTextureSource& source) {
    FBOColorDescriptor d(source.mMode, source.mTakeOverExisting, 0x8058 /* GL_RGBA8 */, 0x1908 /* GL_RGBA */,
                         0x1401 /* GL_UNSIGNED_BYTE */, 0x2600 /* GL_NEAREST */, 0x2600);
    d.lockName = source.mName;
    if (source.mTakeOverExisting) d.sourceName = source.mName;
    return d;
  };
  const auto depth = [](const AnnotationTextureSource& source) {
    FBOColorDescriptor d(source.mMode, source.mTakeOverExisting, 0x88F0 /* GL_DEPTH24_STENCIL8 */, 0x84F9 /* GL_DEPTH_STENCIL */,
                         0x84FA /* GL_UNSIGNED_INT_24_8 */, 0x2600, 0x2600);
    d.lockName = source.mName;
    if (source.mTakeOverExisting) d.sourceName = source.mName;
    return d;
  };
  // Stands for an attachment without a configured source, described by the default mode and an
  // empty choice of texture.
  const AnnotationTextureSource none;
  FBODescriptor annotation, text, copy;
  annotation.editColorDescriptors() = {colour(mData->mSources[0]), colour(mData->mSources[1])};
  annotation.setDepthDescriptor(depth(mData->mSources[2]));
  // The text lands on the colours of the annotation target.
  FBOColorDescriptor textColour = colour(mData->mSources[0]);
  // Set even when the source is not taken over, since colour() fills sourceName only in that case.
  textColour.sourceName = mData->mSources[0].mName;
  text.editColorDescriptors() = {textColour};
  text.setDepthDescriptor(depth(none));
  copy.editColorDescriptors() = {colour(none)};
  copy.setDepthDescriptor(depth(none));
  // Target 0 holds colour, id and depth; target 1 the text, with a depth of its own; target 2 the
  // copy.
  mData->mTargets[0]->setDescriptor(annotation);
  mData->mTargets[1]->setDescriptor(text);
  mData->mTargets[2]->setDescriptor(copy);
}

void qzGLAnnotationRenderer::renderAnnotations(qzOpenGLPassRenderingContext* context, bool& visible) {
  visible = false;
  std::uint8_t mask = 0;
  bool upload = false;
  std::vector<std::uint32_t> ids;
  // The keys are copied first, so no iterator of this loop is held on the map while
  // updateCumulatedStates runs.
  for (const auto& entry : getViewInstanceMap()) ids.push_back(entry.first);
  for (std::uint32_t id : ids) {
    const auto position = findViewInstance(id);
    bool changed = false;
    updateCumulatedStates(position, changed, &UpdateTextureBufferCallback, mData.get());
    const std::uint8_t instanceMask = position->second->mCumulatedStates;
    if (instanceMask) visible = true;
    if (instanceMask && changed) upload = true;
    // The frame's mask joins those of its instances: 1 and 4 give 5. At zero, building and drawing
    // are skipped, but the catalog is still pruned.
    mask |= instanceMask;
  }
  if (upload) mData->mStateTexture.uploadBufferToGPU();

  if (mask) {
    qzHardwareRendererInterface* hardware = qzRendererInterface::GetHardwareRenderer();
    for (const auto& entry : getViewInstanceMap()) {
      const ViewInstance& instance = *entry.second;
      // An instance without a view has nothing to build or draw.
      if (!instance.mView) continue;
      if (instance.mSubClassData >= mData->mSlots.size() || !mData->mSlots[instance.mSubClassData]) continue;
      InstanceData& data = *mData->mSlots[instance.mSubClassData];
      if (!data.isBuilt()) {
        AnnotationViewData& view = *data.mView;
        // The first instance built creates the view's pack texture and the others reuse it.
        if (!view.mPackTexture && view.mPack.mImage) {
          view.mPackTexture = new qzTexture(nullptr, view.mPack.mImage.get());
          view.mPackTexture->SetFilterType(qzTexture::NEAREST);
          view.mPackTexture->setResourceState(qzDynamicLoadingResource::DRS_UNCONTROLLED);
          if (hardware) hardware->loadGPUData(view.mPackTexture.get(), false);
        }
        data.BuildAnnotationVbos(*instance.mView);
        // The instance's rasters are in the order of the pack's, so one index serves both.
        for (std::size_t r = 0; r < data.mRasters.size(); ++r)
          data.mRasters[r].mTexture = getTexture(view.mPack.mRasters[r].mName);
      }
      if (!data.mPositionsChanged) continue;
      data.UpdateAnnotationVbos(instance);
      if (!hardware) continue;
      // A resident buffer is not loaded again: the refilled ones go first.
      const auto reload = [&](qzDynamicLoadingResource* resource) {
        if (!resource) return;
        hardware->deleteGPUData(resource);
        hardware->loadGPUData(resource, true);
      };
      for (auto& buffer : data.mBuffers) reload(buffer.get());
      for (auto& raster : data.mRasters) {
        reload(raster.mBuffer.get());
        // A raster shared by several instances is loaded by the first and skipped by the rest.
        if (raster.mTexture && !raster.mTexture->isGPUResident()) {
          raster.mTexture->setResourceState(qzDynamicLoadingResource::DRS_UNCONTROLLED);
          hardware->loadGPUData(raster.mTexture.get(), true);
        }
      }
    }
    impl::DrawAnnotationFrame(*this, *mData, editRendererSettings(), getViewInstanceMap(), context, mask);
  }

  for (auto it = mData->mRasterCatalog.begin(); it != mData->mRasterCatalog.end();) {
    // One reference means that only the catalog still holds the texture. This runs after the build
    // above, so textures handed to instances in this frame are already held by them.
    if (!it->second || it->second->GetReferences() == 1)
      it = mData->mRasterCatalog.erase(it);
    else
      ++it;
  }
}

} // namespace qz
