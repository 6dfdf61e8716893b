/*
 * Draws the geometry manager's drawable source models into the G-buffer's two colour textures and
 * depth, or, in cut-plane edge mode, into the final image with a separate program.
 * inOutVariableResolution fetches pointers to the pipeline's variables, begin turns the G-buffer
 * descriptor they lead to into the pass's own framebuffer layout, and run draws, so the three must
 * come in that order. For each set of instances, run keeps those that belong to the current opaque
 * or transparent sub-pass. With hardware instancing it packs them into the set's instance buffer
 * and issues one draw; otherwise it copies matrices and ids into scratch arrays, and the batch
 * context calls PreInstancePass to send them as uniforms.
 */
#include <LiveGenGraphics/ofFillGBufferHighDefPass.h>

#include "ofGBufferPassSupport.h"
#include "ofLogText.h"

#include <LiveGenGraphics/ofGeometryManager.h>
#include <LiveGenGraphics/ofInstanciedBatchData.h>
#include <LiveGenGraphics/ofVisualStateTable.h>

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzGLResourceIdentifier.h>
#include <qzRendering/qzGPUTextureBuffer.h>
#include <qzRendering/qzInstanciedBatchRenderContext.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

namespace of {

namespace {

// One bit per program option, so a combination is a unique number from 0 to 63: instancing (2),
// cut planes (8) and compact vertices (32) give key 42. getShaderHighDef builds the key and
// VariantName reads it back.
constexpr std::uint32_t kEdge = 1, kInstancing = 2, kTransparent = 4, kCutPlanes = 8, kGrouped = 16, kCompact = 32;

/// The per-instance record of the instanced programs: the four matrix
/// columns without their last row, twelve values in a row over the
/// four-value texture-coordinate channels 1 to 3, then the id and the
/// visual state (channel 4). Four attributes, not six: llvmpipe fetches each
/// attribute of each vertex on its own.
qz::qzAttributes instanceLayout() {
  // Channel 0 stays free because the standard geometry format keeps its material id there, and
  // both buffers feed the same vertex array. A record is 3 x 4 + 2 = 14 floats.
  qz::qzAttributes layout;
  for (int channel = 1; channel <= 3; ++channel) layout.SetTCoordChannels(channel, 4);
  layout.SetTCoordChannels(4, 2);
  return layout;
}

/// The per-instance buffer of a set, room for every instance of it, and a
/// vertex array binding the geometry's buffers with divisor 0 and this one
/// with divisor 1. The records are written frame by frame (writeRecord,
/// uploadRecords).
bool buildInstanceVertexArray(ofGeometryManager::InstancesOfSourceModel& set, qz::qzGeometry& geometry,
                              const qz::qzShader& program) {
  // Built at the set's first instanced draw, then reused. The buffer keeps the room the set needed
  // at that moment, which bounds the slots writeRecord may fill.
  if (set.mVertexArray != 0) return true;
  qz::qzGLRenderer* renderer = qz::qzGLRenderer::GetGLRenderer();
  if (!renderer || set.empty()) return false;
  const qz::qzAttributes layout = instanceLayout();
  qz::qzPointer<qz::qzVertexBuffer> buffer = new qz::qzVertexBuffer(layout, int(set.size()));
  // The set keeps the buffer, since writeRecord and uploadRecords fill it each frame long after
  // this function has returned.
  set.mInstanceBuffer = buffer;
  renderer->loadGPUData(buffer.get(), true);
  // Without a buffer on the card the vertex array would read client
  // memory at offset 0.
  if (!buffer->getIdentifier()) return false;

  // Made only once the buffer is known to be on the card: an earlier failure leaves mVertexArray
  // at 0, so the next frame tries again.
  glGenVertexArrays(1, &set.mVertexArray);
  glBindVertexArray(set.mVertexArray);
  qz::qzGLRenderer::bindVertexBuffer(geometry.getVertexBuffer()->getIdentifier());
  renderer->enableVBufferStatesOnly(geometry.getVertexBuffer()->GetAttributes(), &program, 0);
  qz::qzGLRenderer::bindVertexBuffer(buffer->getIdentifier());
  renderer->enableVBufferStatesOnly(layout, &program, 1);
  // The index buffer binding is part of the vertex array's state, so it has to be made while the
  // array is bound. The draw in run relies on it when it passes a null index offset.
  renderer->enableIBuffer(geometry.getIndexBuffer().get());
  // The vertex array is released first, so that later buffer bindings cannot change what it
  // recorded.
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return true;
}

/// Record `slot` of the set's instance buffer: instance `k` of the set, in
/// visual state `state`.
void writeRecord(ofGeometryManager::InstancesOfSourceModel& set, std::size_t slot, std::size_t k,
                 std::uint8_t state) {
  qz::qzVertexBuffer& buffer = *set.mInstanceBuffer;
  const qz::qzAttributes& layout = buffer.GetAttributes();
  std::byte* record = buffer.getDataByte() + slot * std::size_t(buffer.GetVertexSizeByte());
  // Matrices lie one after the other, 16 floats each, column by column: instance 2 starts at float
  // 32.
  const float* matrix = set.mMatrices.data() + k * 16;
  float columns[12];
  // Keeps floats 0-2, 4-6, 8-10 and 12-14 and closes the gaps. The translation, floats 12-14 of
  // the matrix, ends up in columns[9] to columns[11], the last three values of channel 3.
  for (int column = 0; column < 4; ++column)
    std::memcpy(columns + 3 * column, matrix + 4 * column, 3 * sizeof(float));
  for (int channel = 1; channel <= 3; ++channel)
    std::memcpy(record + layout.GetTCoordOffsetByte(channel), columns + 4 * (channel - 1), 4 * sizeof(float));
  // Both travel as floats to share one attribute; a float holds whole numbers exactly up to
  // 16,777,216.
  const float idAndState[2] = {float(set.mInstanceIds[k]), float(state)};
  std::memcpy(record + layout.GetTCoordOffsetByte(4), idAndState, sizeof idAndState);
}

/// Puts the first `count` records of the set's instance buffer on the card,
/// in fresh storage: the draws of the frames before may still read the old.
void uploadRecords(const ofGeometryManager::InstancesOfSourceModel& set, std::size_t count) {
  const qz::qzVertexBuffer& buffer = *set.mInstanceBuffer;
  const auto stride = std::size_t(buffer.GetVertexSizeByte());
  qz::qzGLRenderer::bindVertexBuffer(buffer.getIdentifier());
  // Storage is asked for the whole set even when fewer records follow: with 100 instances and 30
  // shown, room for 100 is reserved and 30 are sent. The buffer keeps its name, so the vertex
  // array that refers to it stays valid.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(set.size() * stride), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(count * stride), buffer.getDataByte());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// A descriptor for the same named texture as `source`, with its mode and size rule but the formats
// given here and nearest filtering, so that ids and depths are not blended between texels.
qz::FBOColorDescriptor mirrored(const qz::FBOColorDescriptor& source, std::uint32_t internalFormat,
                                std::uint32_t format, std::uint32_t type) {
  qz::FBOColorDescriptor copy(source.mode, source.followsContextSize, internalFormat, format, type, GL_NEAREST,
                              GL_NEAREST);
  // The lock name wins when there is one, otherwise the source name serves. Using it for both
  // makes the pass draw into the texture it read and publish it again under the same name.
  const std::string& name = source.lockName.empty() ? source.sourceName : source.lockName;
  copy.sourceName = name;
  copy.lockName = name;
  return copy;
}

} // namespace

// The edge framebuffer exists only when the pass is made for cut-plane edges; begin and the
// destructor test its pointer for that reason.
ofFillGBufferHighDefPass::ofFillGBufferHighDefPass(const std::string& name, ofGeometryManager& manager,
                                                   ofVisualStateTable& table, bool cutPlaneEdges)
    : qz::qzOpenGLPass(name), mGeometryManager(manager), mVisualStateTable(table),
      mFrameBuffer(new qz::FrameBufferObject(false)),
      mBatchRenderContext(std::make_unique<qz::qzInstanciedBatchRenderContext>()),
      mDrawCutPlaneEdges(cutPlaneEdges) {
  // The pass holds a counted reference to each framebuffer it makes, given back in the destructor.
  mFrameBuffer->IncrementReferences();
  if (mDrawCutPlaneEdges) {
    mEdgeFrameBuffer = new qz::FrameBufferObject(false);
    mEdgeFrameBuffer->IncrementReferences();
  }
}

ofFillGBufferHighDefPass::~ofFillGBufferHighDefPass() {
  mFrameBuffer->DecrementReferences();
  if (mEdgeFrameBuffer) mEdgeFrameBuffer->DecrementReferences();
}

std::string ofFillGBufferHighDefPass::getStats() const { return {}; }

// Does nothing here. run calls it with the ids of sets whose model failed to load (last argument
// true) and of the instances that passed the sub-pass filter (false). In the second case the ids
// sit in the scratch array, which the next set overwrites, so they hold only during the call.
void ofFillGBufferHighDefPass::onDrawInstances(const std::uint32_t*, std::uint32_t, bool) {}

// Key 42 gives "ofGBufferHighDef_instancing_cutplanes_optimizedVBO" and the defines
// ENABLE_INSTANCING, CUT_PLANES and OPTIMIZED_VBO. The edge bit and the lack of instancing change
// the name but add no define: edges differ by their parent shader instead.
std::string ofFillGBufferHighDefPass::VariantName(std::uint32_t key, std::string* defines) {
  std::string name = key & kEdge ? "ofGBufferHighDefDrawCutPlaneEdges" : "ofGBufferHighDef";
  std::string code;
  auto add = [&](std::uint32_t bit, const char* suffix, const char* define) {
    if (!(key & bit)) return;
    name += suffix;
    code += define;
  };
  if (key & kInstancing)
    add(kInstancing, "_instancing", "#define ENABLE_INSTANCING\n");
  else
    name += "_noInstancing";
  add(kTransparent, "_transparent", "#define TRANSPARENT\n");
  add(kCutPlanes, "_cutplanes", "#define CUT_PLANES\n");
  add(kGrouped, "_groupedcutplanes", "#define CUT_PLANES_GROUPED\n");
  add(kCompact, "_optimizedVBO", "#define OPTIMIZED_VBO\n");
  if (defines) *defines = code;
  return name;
}

qz::qzShader* ofFillGBufferHighDefPass::getShaderHighDef(bool edge, bool instancing, bool transparent,
                                                         bool cutPlanes, bool grouped) {
  const std::uint32_t key = (edge ? kEdge : 0) | (instancing ? kInstancing : 0) | (transparent ? kTransparent : 0) |
                            (cutPlanes ? kCutPlanes : 0) | (grouped ? kGrouped : 0) |
                            (mGeometryManager.getGeometryFormat() != 0 ? kCompact : 0);
  // A reference into the cache, so MakeVariant stores the new program straight in its slot. A
  // program that does not build leaves the slot null and is tried again at the next call.
  qz::qzShader*& slot = mPrograms[key % mPrograms.size()];
  if (slot) return slot;
  std::string defines;
  const std::string name = VariantName(key, &defines);
  // Edge programs have a geometry stage, which needs GLSL 1.50 layouts on
  // Mesa (no GL_EXT_geometry_shader4): they are made at 150 like the
  // instancing ones.
  return impl::MakeVariant(slot, name, edge ? "ofGBufferHighDefDrawCutPlaneEdges" : "ofGBufferHighDef", defines,
                           instancing || edge ? 150 : 130, key & kCompact);
}

void ofFillGBufferHighDefPass::begin(bool flag) {
  qz::qzOpenGLPass::begin(flag);
  // Without the pipeline's variables or a context the framebuffer keeps the descriptor and size it
  // had.
  if (!mGBufferDescriptor || !mGBufferDescriptorUpdate || !mCurrentContext) return;
  const qz::FBODescriptor& gbuffer = *mGBufferDescriptor;
  if (gbuffer.getColorDescriptors().size() != 2 || !gbuffer.getDepthDescriptor()) return;
  // The descriptor is rebuilt when the pipeline flags a change, and also the first time,
  // recognised by the missing depth descriptor. Other frames reuse it.
  if (*mGBufferDescriptorUpdate || !mFrameBuffer->getDescriptor().getDepthDescriptor()) {
    qz::FBODescriptor descriptor(0, 0, GL_TEXTURE_2D);
    for (const qz::FBOColorDescriptor& color : gbuffer.getColorDescriptors())
      descriptor.editColorDescriptors().push_back(mirrored(color, GL_RGBA16F, GL_RGBA, GL_FLOAT));
    descriptor.setDepthDescriptor(
        mirrored(*gbuffer.getDepthDescriptor(), GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8));
    mFrameBuffer->setDescriptor(descriptor);
    if (mEdgeFrameBuffer) {
      qz::FBODescriptor edges(0, 0, GL_TEXTURE_2D);
      qz::FBOColorDescriptor out(qz::TM_DYNAMIC, false, GL_RGBA16F, GL_RGBA, GL_FLOAT, GL_NEAREST, GL_NEAREST);
      // Edges are drawn over the image the pipeline carries under this name, while their depth
      // texture below gets no name and so is not the G-buffer's depth.
      out.sourceName = out.lockName = "OUT_TEXTURE";
      edges.editColorDescriptors().push_back(out);
      edges.setDepthDescriptor(qz::FBOColorDescriptor(qz::TM_DYNAMIC, false, GL_DEPTH_COMPONENT24,
                                                      GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST));
      mEdgeFrameBuffer->setDescriptor(edges);
    }
  }
  // The descriptors are made 0 by 0; the real size is set at each begin, so a resized viewport
  // needs no new descriptor.
  const int width = mCurrentContext->getViewportWidth(), height = mCurrentContext->getViewportHeight();
  mFrameBuffer->setDescriptorTextureSize(width, height);
  if (mEdgeFrameBuffer) mEdgeFrameBuffer->setDescriptorTextureSize(width, height);
}

void ofFillGBufferHighDefPass::end(bool flag, bool wait, bool check) { qz::qzOpenGLPass::end(flag, wait, check); }

// Each pointer is cleared before its lookup, so a variable that does not resolve leaves null and
// not an address from an earlier compile. The pointers lead to the pipeline's own variables, whose
// values are read later, in begin and run.
void ofFillGBufferHighDefPass::inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) {
  void* target = nullptr;
  mDrawingTransparentItems = nullptr;
  if (qz::qzGenericPassPipeline::ResolveInputVariable("ofIsDrawingTransparentItems", "bool", &target, context, true))
    mDrawingTransparentItems = static_cast<bool*>(target);
  target = nullptr;
  mGBufferDescriptor = nullptr;
  if (qz::qzGenericPassPipeline::ResolveInputVariable("GBufferDescriptor", "qzFBODescriptor*", &target, context,
                                                      false))
    mGBufferDescriptor = static_cast<qz::FBODescriptor*>(target);
  target = nullptr;
  mGBufferDescriptorUpdate = nullptr;
  if (qz::qzGenericPassPipeline::ResolveInputVariable("GBufferDescriptorUpdate", "bool*", &target, context, false))
    mGBufferDescriptorUpdate = static_cast<bool*>(target);
}

bool ofFillGBufferHighDefPass::isTransparentSubPass() const {
  // An unresolved variable counts as opaque; mGhost makes the sub-pass transparent whatever the
  // variable says.
  return (mDrawingTransparentItems && *mDrawingTransparentItems) || mGhost;
}

void ofFillGBufferHighDefPass::resizeScratch() {
  // At least the build's largest instance count, and grown to a larger set
  // when one comes: that count comes from a file, and a set beyond it must
  // not overrun the arrays. Nor may that count size them beyond the build's
  // geometry ids (a header word of 2^32 - 1 would ask for 272 GB); a larger
  // set still grows them below.
  std::uint32_t wanted = std::min(mGeometryManager.getMaxInstancePerSourceModel(), mVisualStateTable.getMaxGeomId());
  for (const SourceModel* record : mGeometryManager.getDrawableSourceModelGeometries())
    for (const auto* set : {&record->mInstances, &record->mMirroredInstances})
      wanted = std::max<std::uint32_t>(wanted, std::uint32_t(set->size()));
  // An exact match is needed, so the arrays also shrink when the sets do.
  if (mInstanceIdScratch.size() == wanted) return;
  mInstanceIdScratch = std::vector<std::uint32_t>(wanted);
  mMatrixScratch = std::vector<float>(std::size_t(wanted) * 16);
  // 68 bytes an instance: 4 for the id and 64 for the sixteen matrix floats. 1000 instances take
  // 68,000 bytes.
  qz::qzLogObject(qz::DEBUG, "memory", qz::qzLog::editPtr())
      << "ofFillGBufferHighDefPass temp buffers use "
      << impl::formatWithUnitPrefix(std::uint64_t(wanted) * 68u, 3, 1, true, true, false) << "B of memory";
}

void ofFillGBufferHighDefPass::run() {
  // A run that leaves early drew nothing: the counts say so.
  mDrawnSets = mDrawnInstances = mDrawCalls = mDrawnTriangles = 0;
  const bool transparent = isTransparentSubPass();
  if (mDrawCutPlaneEdges && (!mGeometryManager.hasEnabledCutPlane() || !mGeometryManager.isDrawCutPlaneEdges()))
    return;
  if (transparent && !mVisualStateTable.hasTransparentItems()) return;
  // Has to come before the loops below, which write up to one entry per instance of a set without
  // checking the bounds.
  resizeScratch();

  qz::FrameBufferObject* target = mDrawCutPlaneEdges ? mEdgeFrameBuffer : mFrameBuffer;
  // The edge target's depth is its own pooled texture, holding whatever its
  // last user left: cleared, or the lines would fail the depth test at
  // random. Its colour (the final image) is kept.
  const bool bound = mDrawCutPlaneEdges ? target->beginCapture(true, GL_DEPTH_BUFFER_BIT) : target->beginCapture(false, 0);
  // Edges always take the batch path, the one that looks at mCutPlaneStates.
  const bool instancing = !mDrawCutPlaneEdges && mGeometryManager.isHardwareInstancingEnabled() &&
                          mGeometryManager.isHardwareInstancingSupported();
  qz::qzShader* program = getShaderHighDef(mDrawCutPlaneEdges, instancing, transparent,
                                           mGeometryManager.hasEnabledCutPlane(),
                                           mGeometryManager.hasGroupedCutPlane());
  // Reported before the drawing conditions are tested, so failed models are announced even when
  // nothing can be drawn.
  for (const SourceModel* failed : mGeometryManager.getLoadingErrorSourceModelGeometries())
    for (const auto* set : {&failed->mInstances, &failed->mMirroredInstances})
      if (!set->empty()) onDrawInstances(set->mInstanceIds.data(), std::uint32_t(set->size()), true);

  qz::qzGLRenderer* renderer = qz::qzGLRenderer::GetGLRenderer();
  qz::qzShaderMgr* shaders = qz::qzGLRenderer::GetShaderManager();
  const std::vector<SourceModel*>& drawable = mGeometryManager.getDrawableSourceModelGeometries();
  if (bound && program && renderer && shaders && mCurrentContext && mCurrentContext->getCamera() &&
      !drawable.empty()) {
    shaders->use(program);
    shaders->activateCurrent();
    const qz::qzCamera& camera = *mCurrentContext->getCamera();
    program->setUniformNameMatrix4f("ViewMatrix", camera.getView(), 1, false);
    program->setUniformNameMatrix4f("ProjMatrix", camera.getProjection(), 1, false);
    if (mGeometryManager.hasEnabledCutPlane())
      renderer->sendCutPlaneUniforms(shaders, mGeometryManager.getCutPlaneList(),
                                     mGeometryManager.hasGroupedCutPlane());
    impl::BindVisualStates(*program, mVisualStateTable);

    ofInstanciedBatchData batch;
    // A program without these uniforms gives location -1, which OpenGL ignores when a value is
    // sent to it.
    batch.mMatricesLocation = glGetUniformLocation(program->getProgram(), "InstanceModelMatrices");
    batch.mInstanceIdsLocation = glGetUniformLocation(program->getProgram(), "InstanceModelIds");
    mBatchRenderContext->clear();
    mBatchRenderContext->mShader = program;
    // One instance a batch means one draw for each, which is why mDrawCalls grows by `passing` on
    // this path.
    mBatchRenderContext->setMaxInstancesPerBatch(1);

    // GL_LEQUAL lets an edge fragment pass at a depth equal to the one stored, where GL_LESS would
    // drop it.
    const bool culling = impl::ApplyRenderStates(*mCurrentContext, mDrawCutPlaneEdges ? GL_LEQUAL : GL_LESS);
    if (mDrawCutPlaneEdges) glLineWidth(2.f);

    // Follows the winding set in OpenGL so that glFrontFace is called only on a change. It starts
    // from counter-clockwise, the state put back after the loop.
    GLenum frontFace = GL_CCW;
    for (SourceModel* record : drawable) {
      qz::qzGeometry* geometry = record->mGeometry.get();
      // A record is drawn from its buffers on the card only.
      if (!geometry || !geometry->getIndexBuffer() || !geometry->getVertexBuffer() ||
          !geometry->getIndexBuffer()->getIdentifier() || !geometry->getVertexBuffer()->getIdentifier())
        continue;
      for (const bool mirror : {false, true}) {
        auto& set = mirror ? record->mMirroredInstances : record->mInstances;
        if (set.empty()) continue;
        // A mirroring matrix reverses the order of a triangle's corners on screen, so its front
        // faces turn clockwise. Without the switch, culling would remove the wrong side.
        const GLenum wanted = mirror ? GL_CW : GL_CCW;
        if (frontFace != wanted) glFrontFace(frontFace = wanted);
        // A set whose buffers cannot be made is skipped and left out of the counts.
        if (instancing && !buildInstanceVertexArray(set, *geometry, *program)) continue;
        // Instanced, the frame's records hold the instances shown: the
        // program reads each one's state from its record, and a hidden one
        // costs no vertex work.
        std::uint32_t passing = 0, shown = 0;
        // `passing` counts the instances of this sub-pass, `shown` those of them not hidden. Of
        // five instances with one in the other sub-pass and one hidden, passing is 4 and shown is
        // 3 when instancing; without it shown stays 0.
        for (std::size_t k = 0; k < set.size(); ++k) {
          const std::uint32_t id = set.mInstanceIds[k];
          const std::uint8_t state = mVisualStateTable.getState(id);
          if (!impl::InSubPass(state, transparent)) continue;
          if (instancing) {
            // `shown` moves on only when a record is written, so the records lie without gaps from
            // slot 0, as uploadRecords expects.
            if (!(state & ST_HIDE_STATE_VALUE)) writeRecord(set, shown++, k, state);
          } else {
            // Has to skip before the copy and the increment below, or matrices and ids would no
            // longer share an index. An instance with no entry in mCutPlaneStates is drawn.
            if (mDrawCutPlaneEdges && k < set.mCutPlaneStates.size() && set.mCutPlaneStates[k] == 2) continue;
            std::memcpy(mMatrixScratch.data() + std::size_t(passing) * 16, set.mMatrices.data() + k * 16,
                        16 * sizeof(float));
          }
          // Hidden instances are listed too: onDrawInstances and the totals include them on both
          // paths.
          mInstanceIdScratch[passing++] = id;
        }
        if (passing == 0) continue;
        const int indexCount = geometry->getIndexBuffer()->GetIndexQuantity();
        const bool wide = geometry->getIndexBuffer()->GetIndexType() == qz::qzIndexBuffer::IBT_32;
        if (instancing) {
          // When the whole set is hidden there is no draw call, yet the set is still reported and
          // counted below.
          if (shown != 0) {
            uploadRecords(set, shown);
            glBindVertexArray(set.mVertexArray);
            glDrawElementsInstanced(GL_TRIANGLES, indexCount,
                                    wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr,
                                    GLsizei(shown));
            ++mDrawCalls;
          }
          onDrawInstances(mInstanceIdScratch.data(), passing, false);
        } else {
          onDrawInstances(mInstanceIdScratch.data(), passing, false);
          // The batch points into the scratch arrays, so its draw must finish with them before the
          // next set fills them again.
          batch.mMatrices = mMatrixScratch.data();
          batch.mInstanceIds = mInstanceIdScratch.data();
          mBatchRenderContext->mItems.assign(1, geometry);
          mBatchRenderContext->setInstanceNumber(passing);
          qz::qzOpenGLPassRenderingContext* context = mCurrentContext;
          // The context is lent the renderer's shader manager for this draw and gets its own back
          // straight after.
          qz::qzShaderMgr* saved = context->mShaderMgr;
          context->mShaderMgr = shaders;
          mBatchRenderContext->draw(context, &PreInstancePass, nullptr, &batch);
          context->mShaderMgr = saved;
          mDrawCalls += passing;
          // The batch releases the program when it is done.
          shaders->use(program);
          shaders->activateCurrent();
        }
        ++mDrawnSets;
        mDrawnInstances += passing;
        // Three indices a triangle: 36 indices drawn for 10 passing instances add 120. Hidden
        // instances are part of the figure.
        mDrawnTriangles += passing * std::uint32_t(indexCount / 3);
      }
    }
    // Left bound, the last set's vertex array would take up index buffer and attribute changes
    // made by later drawing code.
    if (instancing) glBindVertexArray(0);
    if (frontFace != GL_CCW) glFrontFace(GL_CCW);
    if (mDrawCutPlaneEdges) glLineWidth(1.f);
    impl::RestoreRenderStates(culling);
    qz::qzShader::BindOnly(0, GL_TEXTURE_2D, 0);
    shaders->desactivateCurrent();
  }
  // Reached on every path that called beginCapture, including those where the capture or the
  // program failed.
  target->endCapture();
}

// Called back by the batch context before it draws, to send the matrix and id of the instances at
// hand. Data of another type, or without its arrays, sends nothing.
void ofFillGBufferHighDefPass::PreInstancePass(qz::qzOpenGLPassRenderingContext*, qz::qzRenderableSpatial*,
                                               std::uint32_t&, qz::qzBatchData* batch) {
  auto* data = dynamic_cast<ofInstanciedBatchData*>(batch);
  if (!data || !data->mMatrices || !data->mInstanceIds) return;
  const std::uint32_t first = data->getInstanceBatchIndex();
  // Matrices and ids share one index: for batch index 3 the matrix is floats 48 to 63 and the id
  // is entry 3.
  const float* matrices = data->mMatrices + std::size_t(first) * 16;
  if (data->mArrayUniforms) {
    const std::uint32_t count = data->getInstanceNumber();
    // Copied because glUniform1iv takes signed integers and the ids are unsigned.
    std::vector<std::int32_t> ids(data->mInstanceIds + first, data->mInstanceIds + first + count);
    glUniformMatrix4fv(data->mMatricesLocation, GLsizei(count), GL_FALSE, matrices);
    glUniform1iv(data->mInstanceIdsLocation, GLsizei(count), ids.data());
    return;
  }
  glUniformMatrix4fv(data->mMatricesLocation, 1, GL_FALSE, matrices);
  // The single-instance uniform is a float, unlike the integer array above.
  glUniform1f(data->mInstanceIdsLocation, float(data->mInstanceIds[first]));
}

} // namespace of
