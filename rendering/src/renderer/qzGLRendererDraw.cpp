// The GL renderer's vertex attribute binding, draw calls, state caches and
// screen quads.

#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzGLResourceIdentifier.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzGenericGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzStatisticsCollector.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <GL/glew.h>

namespace qz {

namespace {

// GL takes the attribute position inside the bound buffer as a pointer-typed argument. The value
// is never dereferenced, so offset 12 simply becomes the pointer value 12.
const void* byteOffset(int offset) { return reinterpret_cast<const void*>(std::intptr_t(offset)); }

/// Calls visit(attribute, channels, offset, GL type, user kind) for every
/// channel of the layout that has a shader attribute name; user kind is
/// false for the float channels.
template <class Visit> void forEachChannel(const qzAttributes& a, Visit visit) {
  using A = qzShader::AttribName;
  // Channels the layout lacks are skipped, so visit never sees an offset for data that is not
  // there.
  if (a.HasPosition()) visit(A::VERTEX_POSITION, a.GetPositionChannels(), a.GetPositionOffsetByte(), GL_FLOAT, false);
  if (a.HasBlendWeight())
    visit(A::VERTEX_BLENDWEIGHT, a.GetBlendWeightChannels(), a.GetBlendWeightOffsetByte(), GL_FLOAT, false);
  if (a.HasNormal()) visit(A::VERTEX_NORMAL, a.GetNormalChannels(), a.GetNormalOffsetByte(), GL_FLOAT, false);
  // The cast relies on the numbered enumerators being consecutive: VERTEX_COLOR0 + 1 has to be the
  // name of the second colour. The texture-coordinate and user loops below depend on the same
  // order.
  for (int i = 0; i < 2; ++i)
    if (a.HasColor(i)) visit(A(A::VERTEX_COLOR0 + i), a.GetColorChannels(i), a.GetColorOffsetByte(i), GL_FLOAT, false);
  if (a.HasFog()) visit(A::VERTEX_FOG, a.GetFogChannels(), a.GetFogOffsetByte(), GL_FLOAT, false);
  if (a.HasPSize()) visit(A::VERTEX_PSIZE, a.GetPSizeChannels(), a.GetPSizeOffsetByte(), GL_FLOAT, false);
  if (a.HasBlendIndices())
    visit(A::VERTEX_BLENDINDICES, a.GetBlendIndicesChannels(), a.GetBlendIndicesOffsetByte(), GL_FLOAT, false);
  // Eleven texture-coordinate sets, two colours and four user attributes of
  // each kind have names; further ones in a layout are not bound.
  for (int i = 0; i < a.GetMaxTCoords() && i < 11; ++i)
    if (a.HasTCoord(i))
      visit(A(A::VERTEX_TCOORD0 + i), a.GetTCoordChannels(i), a.GetTCoordOffsetByte(i), GL_FLOAT, false);
  if (a.HasTangent()) visit(A::VERTEX_TANGENT, a.GetTangentChannels(), a.GetTangentOffsetByte(), GL_FLOAT, false);
  if (a.HasBitangent())
    visit(A::VERTEX_BITANGENT, a.GetBitangentChannels(), a.GetBitangentOffsetByte(), GL_FLOAT, false);
  // The user kinds are the ones passed with true, which makes enableVBufferStatesOnly ask the
  // shader how their integers are to be read.
  for (int i = 0; i < 4; ++i) {
    if (a.HasUserByte(i))
      visit(A(A::VERTEX_USER_BYTE0 + i), a.GetUserByteChannels(i), a.GetUserByteOffsetByte(i), GL_BYTE, true);
    if (a.HasUserUByte(i))
      visit(A(A::VERTEX_USER_UBYTE0 + i), a.GetUserUByteChannels(i), a.GetUserUByteOffsetByte(i), GL_UNSIGNED_BYTE,
            true);
    if (a.HasUserShort(i))
      visit(A(A::VERTEX_USER_SHORT0 + i), a.GetUserShortChannels(i), a.GetUserShortOffsetByte(i), GL_SHORT, true);
    if (a.HasUserUShort(i))
      visit(A(A::VERTEX_USER_USHORT0 + i), a.GetUserUShortChannels(i), a.GetUserUShortOffsetByte(i),
            GL_UNSIGNED_SHORT, true);
    if (a.HasUserInt(i))
      visit(A(A::VERTEX_USER_INT0 + i), a.GetUserIntChannels(i), a.GetUserIntOffsetByte(i), GL_INT, true);
    if (a.HasUserUInt(i))
      visit(A(A::VERTEX_USER_UINT0 + i), a.GetUserUIntChannels(i), a.GetUserUIntOffsetByte(i), GL_UNSIGNED_INT,
            true);
  }
}

// Accepts a null manager, and the result may be null as well. The callers pass it on to attribOf
// or the states-only methods, which both handle a null shader.
qzShader* currentOf(qzShaderMgr* shaders) { return shaders ? shaders->getCurrent() : nullptr; }

// Gives -1 without a shader, the same value the callers treat as "attribute not used". Drawing
// code therefore needs just one test, location >= 0.
std::int32_t attribOf(const qzShader* shader, qzShader::AttribName name) {
  return shader ? shader->getAttribLocation(name) : -1;
}

} // namespace

// Points the shader's attributes into the vertex buffer currently bound to GL_ARRAY_BUFFER. The
// bind must come first, because GL records that binding with each pointer set here.
void qzGLRenderer::enableVBufferStatesOnly(const qzAttributes& attributes, const qzShader* shader,
                                           std::uint32_t divisor) {
  if (!shader) return;
  // The stride is the size of one whole vertex, since the channels are interleaved: with position
  // at 0, normal at 12 and a 24-byte vertex, the second normal is read at 36.
  const GLsizei stride = attributes.GetChannelQuantityByte();
  forEachChannel(attributes, [&](qzShader::AttribName name, int channels, int offset, GLenum type, bool user) {
    const std::int32_t location = shader->getAttribLocation(name);
    // A channel the shader does not use has no location. Casting -1 to GLuint would give a huge
    // index and a GL error, so the channel is left out.
    if (location < 0) return;
    glEnableVertexAttribArray(GLuint(location));
    // The shader decides how user integers arrive. An unsigned byte of 255 is read as 1.0 when
    // normalized, as 255.0 when not normalized, and as the integer 255 through
    // glVertexAttribIPointer. Float channels take the NOT_NORMALIZED path, so they never reach the
    // integer call.
    const int mode = user ? shader->getIntegerAttributeMappingType(name) : int(qzShader::NOT_NORMALIZED);
    if (mode == qzShader::NORMALIZED || mode == qzShader::NOT_NORMALIZED)
      glVertexAttribPointer(GLuint(location), channels, type, mode == qzShader::NORMALIZED ? GL_TRUE : GL_FALSE,
                            stride, byteOffset(offset));
    else
      glVertexAttribIPointer(GLuint(location), channels, type, stride, byteOffset(offset));
    // A divisor of 1 advances the attribute once per instance, 2 once every second instance.
    // Per-vertex data passes 0, as enableVBuffer does.
    if (divisor > 0) glVertexAttribDivisor(GLuint(location), divisor);
  });
}

// Walks the same channels as the enabling method to switch off their arrays. It has to get the
// same layout and shader, as the locations are looked up again rather than remembered.
void qzGLRenderer::disableVBufferStatesOnly(const qzAttributes& attributes, const qzShader* shader) {
  // Unbinding does not depend on the shader, so it also happens when the shader is null and no
  // array can be looked up.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (!shader) return;
  forEachChannel(attributes, [&](qzShader::AttribName name, int, int, GLenum, bool) {
    const std::int32_t location = shader->getAttribLocation(name);
    if (location >= 0) glDisableVertexAttribArray(GLuint(location));
  });
}

// Uses the shader that is current in the renderer's own manager at this moment. Select the shader
// before this call and keep it current until disableVBuffer, or the two will work on different
// attribute locations.
void qzGLRenderer::enableVBuffer(qzVertexBuffer* buffer) {
  if (!buffer) return;
  glBindBuffer(GL_ARRAY_BUFFER, glNameOf(buffer->getIdentifier()));
  enableVBufferStatesOnly(buffer->GetAttributes(), currentOf(mShaderMgr.get()), 0);
}

void qzGLRenderer::disableVBuffer(qzVertexBuffer* buffer) {
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (buffer) disableVBufferStatesOnly(buffer->GetAttributes(), currentOf(mShaderMgr.get()));
}

// The offset counts bytes into the bound index buffer. Zero instances goes to the instanced call,
// which then draws nothing.
void qzGLRenderer::drawGlElements(std::uint32_t mode, std::uint32_t indexType, std::int32_t count,
                                  const void* offset, std::uint32_t instances) {
  if (instances == 1)
    glDrawElements(mode, count, indexType, offset);
  else
    glDrawElementsInstanced(mode, count, indexType, offset, GLsizei(instances));
}

// Makes the fixed-function diffuse material follow the vertex colour, for front and back faces.
// The draw methods switch it on just before a draw and off right after, so it does not leak into
// the next one.
void qzGLRenderer::enableVertexColor(bool on) {
  if (on) {
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
  } else {
    glDisable(GL_COLOR_MATERIAL);
  }
}

// Issues the draw only. The vertex arrays and the index buffer must already be bound; vertices
// serves here just to decide on colours, and indices to give count and type.
void qzGLRenderer::drawGeometry(std::uint32_t mode, qzVertexBuffer* vertices, qzIndexBuffer* indices,
                                std::uint32_t instances) {
  if (!indices) return;
  const bool colors = usesVertexColors(vertices);
  if (colors) enableVertexColor(true);
  const std::int32_t count = indices->GetIndexQuantity();
  // The null offset means the start of the bound index buffer, not an absent array.
  drawGlElements(mode, indices->GetIndexType() == qzIndexBuffer::IBT_32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                 count, nullptr, instances);
  if (colors) enableVertexColor(false);
  countDrawn(mode, count);
}

// Draws several index ranges of one geometry in a single GL call and does its own loading, binding
// and unbinding. Entry i of offsets, a byte offset into the index buffer, belongs to entry i of
// counts, so lists of unequal length draw nothing.
void qzGLRenderer::drawGeometryRanges(qzGeometry* geometry, const std::vector<const void*>& offsets,
                                      const std::vector<std::int32_t>& counts) {
  if (!geometry || offsets.empty() || offsets.size() != counts.size()) return;
  qzVertexBuffer* vertices = geometry->getVertexBuffer().get();
  qzIndexBuffer* indices = geometry->getIndexBuffer().get();
  if (!indices) return;
  const int type = int(geometry->getGeometryType());
  // Keeps the table index within 0 to 6. The geometry type is cast to a signed int, so a negative
  // value is caught too, and whatever falls outside is drawn as triangles.
  const std::uint32_t mode = type >= 0 && type < 7 ? ms_aeObjectType[type] : GL_TRIANGLES;
  // Loading precedes binding because enableVBuffer takes the GL name from the buffer's identifier.
  loadGPUData(vertices, true);
  enableVBuffer(vertices);
  loadGPUData(indices, true);
  enableIBuffer(indices);
  const bool colors = usesVertexColors(vertices);
  if (colors) enableVertexColor(true);
  glMultiDrawElements(mode, counts.data(),
                      indices->GetIndexType() == qzIndexBuffer::IBT_32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                      offsets.data(), GLsizei(counts.size()));
  if (colors) enableVertexColor(false);
  // Strips count per range.
  for (const std::int32_t count : counts) countDrawn(mode, count);
  disableVBuffer(vertices);
  disableIBuffer();
}

// Colours count only if the renderer's switch is on and the layout holds colour set 0; a layout
// with just set 1 does not qualify. A null buffer gives false.
bool qzGLRenderer::usesVertexColors(const qzVertexBuffer* vertices) const {
  return mVertexColorDiffuse && vertices && vertices->GetAttributes().GetMaxColors() > 0 &&
         vertices->GetAttributes().HasColor(0);
}

// Turns an index count into triangles for the statistics, at information level 3 only. Modes other
// than the three below add nothing.
void qzGLRenderer::countDrawn(std::uint32_t mode, std::int32_t count) {
  qzStatisticsCollector* statistics = getStatisticsCollector();
  // Rejecting counts of zero or less matters for the conversion that follows: -1 as an unsigned
  // number would be 4294967295.
  if (!statistics || statistics->getInfoLevel() != 3 || count <= 0) return;
  const auto n = std::uint32_t(count);
  // Twelve indices make 4 triangles as a triangle list, 6 as quads (3 quads of 2) and 10 as a quad
  // strip (5 quads). The n >= 2 test keeps the strip's subtraction from wrapping below zero.
  if (mode == GL_TRIANGLES)
    statistics->addRendereredTriangles(n / 3);
  else if (mode == GL_QUADS)
    statistics->addRendereredTriangles(n / 2);
  else if (mode == GL_QUAD_STRIP && n >= 2)
    statistics->addRendereredTriangles(n - 2);
}

// Maps the geometry's type to a GL mode, with triangles as the fallback, and leaves the binding to
// the caller.
void qzGLRenderer::drawGeometry(qzBaseGeometry* geometry, std::uint32_t instances) {
  if (!geometry) return;
  const int type = int(geometry->getGeometryType());
  drawGeometry(type >= 0 && type < 7 ? ms_aeObjectType[type] : GL_TRIANGLES, geometry->getVertexBuffer().get(),
               geometry->getIndexBuffer().get(), instances);
}

// The self-contained variant: it loads and binds both buffers, draws one instance and unbinds
// again. The unbinding uses the shader current at that time, which must still be the one used for
// binding.
void qzGLRenderer::drawGeometry(qzPointer<qzVertexBuffer>& vertices, qzPointer<qzIndexBuffer>& indices,
                                std::uint32_t mode) {
  loadGPUData(vertices.get(), true);
  enableVBuffer(vertices.get());
  loadGPUData(indices.get(), true);
  enableIBuffer(indices.get());
  drawGeometry(mode, vertices.get(), indices.get(), 1);
  disableVBuffer(vertices.get());
  disableIBuffer();
}

// Draws a geometry's main index buffer and, for a generic geometry, its quad buffer and quad
// strips over the same vertices. The vertex buffer is not bound here, so the caller must have done
// that.
void qzGLRenderer::drawGenericGeometryImplementation(qzOpenGLPassRenderingContext* context, qzGeometry* geometry,
                                                     std::uint32_t& counter, tDrawCallback before,
                                                     tDrawCallback after, qzBatchData* batch) {
  if (!geometry) return;
  // The type check guards the static_cast; for other geometries generic stays null and the loop
  // must not go past k = 0.
  auto* generic = geometry->IsDerived(qzGenericGeometry::TYPE) ? static_cast<qzGenericGeometry*>(geometry) : nullptr;
  const std::size_t strips = generic ? generic->getQuadStrips().size() : 0;
  // With 3 strips last is 4: k = 0 is the main buffer, 1 the quad buffer, and 2 to 4 are strips 0
  // to 2. Without a generic geometry last is 0, so generic is not dereferenced below.
  const std::size_t last = generic ? strips + 1 : 0;
  for (std::size_t k = 0; k <= last; ++k) {
    qzIndexBuffer* indices = k == 0   ? geometry->getIndexBuffer().get()
                             : k == 1 ? generic->getQuadBuffer().get()
                                      : generic->getQuadStrips()[k - 2].get();
    // Each index buffer is optional, and a missing one does not stop the later ones from being
    // drawn.
    if (!indices) continue;
    loadGPUData(indices, true);
    enableIBuffer(indices);
    if (k == 0) {
      // The callback runs once the main index buffer is bound and directly before its draw, so it
      // can still set state for that draw.
      if (before) before(context, geometry, counter, batch);
      drawGeometry(geometry, 1);
    } else {
      drawGeometry(k == 1 ? GL_QUADS : GL_QUAD_STRIP, geometry->getVertexBuffer().get(), indices, 1);
    }
  }
  if (after) after(context, geometry, counter, batch);
}

// ---------------------------------------------------------------------------
// State caches.

namespace {
// Packs the four flags into one number so that a single comparison covers them: (1, 1, 1, 0) gives
// 0x00010101. The bytes are kept as they are, so 1 and 255 count as different values.
std::uint32_t packMask(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16 | std::uint32_t(a) << 24;
}
} // namespace

// Sets the mask without consulting the cache and updates both. Use it when GL's mask may have been
// changed by a direct glColorMask, since the cached value then says nothing about GL.
void qzGLRenderer::forceGlColorMask(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  mColorMask = packMask(r, g, b, a);
  glColorMask(r, g, b, a);
}

// Skips the GL call if the cache already holds the mask. That is right only as long as mask
// changes go through these two methods.
void qzGLRenderer::setGlColorMask(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  if (packMask(r, g, b, a) != mColorMask) forceGlColorMask(r, g, b, a);
}

// Updates cache and GL together; setGlViewport and getGlViewport both rely on them agreeing.
void qzGLRenderer::forceGlViewport(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  mViewport[0] = x;
  mViewport[1] = y;
  mViewport[2] = width;
  mViewport[3] = height;
  glViewport(x, y, width, height);
}

void qzGLRenderer::setGlViewport(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  if (x != mViewport[0] || y != mViewport[1] || width != mViewport[2] || height != mViewport[3])
    forceGlViewport(x, y, width, height);
}

// Answers from the cache instead of asking GL, so a viewport set by a direct glViewport does not
// show up here.
void qzGLRenderer::getGlViewport(std::int32_t viewport[4]) const {
  for (int i = 0; i < 4; ++i) viewport[i] = mViewport[i];
}

// ---------------------------------------------------------------------------
// Shapes and screen quads.

void qzGLRenderer::renderCylinder() { mPrimitives.drawUnitCylinder(); }
void qzGLRenderer::renderCone() { mPrimitives.drawUnitCone(); }
void qzGLRenderer::renderSphere() { mPrimitives.drawUnitSphere(); }
void qzGLRenderer::renderHalfSphere() { mPrimitives.drawUnitHalfSphere(); }

namespace {
// A null context leads to a null manager, then a null shader in currentOf and finally location -1
// in attribOf, so the quad methods need no checks of their own.
qzShaderMgr* contextShaders(qzOpenGLPassRenderingContext* context) { return context ? context->mShaderMgr : nullptr; }
} // namespace

void qzGLRenderer::drawQuad(qzOpenGLPassRenderingContext* context, float x0, float x1, float y0, float y1, float z) {
  mPrimitives.drawQuad(attribOf(currentOf(contextShaders(context)), qzShader::VERTEX_POSITION), x0, x1, y0, y1, z);
}

void qzGLRenderer::drawFullScreenQuad(qzOpenGLPassRenderingContext* context) {
  drawQuad(context, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f);
}

// Converts a pixel rectangle to the -1 to 1 range. With a total width of 800, origin 200 and size
// 400, x runs from -0.5 to 0.5. Both parts of total must be nonzero, as they are divisors.
void qzGLRenderer::drawSubScreenQuad(qzOpenGLPassRenderingContext* context, tVector2i size, tVector2i origin,
                                     tVector2i total) {
  const float x0 = 2.0f * float(origin[0]) / float(total[0]) - 1.0f;
  const float x1 = 2.0f * float(origin[0] + size[0]) / float(total[0]) - 1.0f;
  const float y0 = 2.0f * float(origin[1]) / float(total[1]) - 1.0f;
  const float y1 = 2.0f * float(origin[1] + size[1]) / float(total[1]) - 1.0f;
  drawQuad(context, x0, x1, y0, y1, -1.0f);
}

void qzGLRenderer::drawTexturedQuad(qzOpenGLPassRenderingContext* context, float x0, float x1, float y0, float y1,
                                    bool normalized) {
  const qzShader* shader = currentOf(contextShaders(context));
  // Without normalization the texture coordinates run in pixels, for example 0 to 1280 on a
  // viewport of that width, as rectangle textures expect. A null context gives 1, the same as
  // normalized coordinates.
  const float u1 = normalized ? 1.0f : float(context ? context->getViewportWidth() : 1);
  const float v1 = normalized ? 1.0f : float(context ? context->getViewportHeight() : 1);
  mPrimitives.drawTexturedQuad(attribOf(shader, qzShader::VERTEX_POSITION), attribOf(shader, qzShader::VERTEX_TCOORD0),
                               x0, x1, y0, y1, 0.0f, u1, 0.0f, v1);
}

// Ignores the context and takes the attribute locations from the renderer's own manager, unlike
// drawTexturedQuad. The shader therefore has to be current in that manager.
void qzGLRenderer::drawFullScreenTextureQuad(qzOpenGLPassRenderingContext*) {
  const qzShader* shader = currentOf(mShaderMgr.get());
  mPrimitives.drawTexturedQuad(attribOf(shader, qzShader::VERTEX_POSITION),
                               attribOf(shader, qzShader::VERTEX_TCOORD0));
}

namespace {

/// `quad` on the far plane under the depth test `function`, writing no
/// depth; the depth state as before afterwards. A test on depth, not a
/// discard in the programs: the rasteriser drops the pixels before their
/// program runs.
void DrawOnFarPlane(GLenum function, const std::function<void()>& quad) {
  // The whole depth state is read before anything is changed, so the calls can be nested and the
  // caller's settings come back whatever they were.
  const GLboolean tested = glIsEnabled(GL_DEPTH_TEST);
  GLint previous = GL_LESS;
  glGetIntegerv(GL_DEPTH_FUNC, &previous);
  GLfloat range[2] = {0.0f, 1.0f};
  glGetFloatv(GL_DEPTH_RANGE, range);
  GLboolean writes = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
  glDepthMask(GL_FALSE);
  // The test has to be enabled even if the caller had it off; with it disabled, GL would ignore
  // the function and let every pixel pass.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(function);
  // A range of 1 to 1 gives every fragment depth 1.0, whatever z the quad is drawn with. The
  // quad's z still has to lie inside the clip volume.
  glDepthRange(1.0, 1.0);
  // The callback must leave the depth state alone. Methods that disable the depth test themselves,
  // such as renderToScreenBuffer, would undo the selection of pixels.
  quad();
  glDepthRange(range[0], range[1]);
  glDepthFunc(GLenum(previous));
  glDepthMask(writes);
  if (!tested) glDisable(GL_DEPTH_TEST);
}

} // namespace

// Passes where 1.0 is greater than the stored depth: a pixel at 0.7 is drawn, one still at the
// clear depth of 1.0 is not.
void qzGLRenderer::DrawOnDrawnPixels(const std::function<void()>& quad) { DrawOnFarPlane(GL_GREATER, quad); }

// The complement: 1.0 <= 1.0 passes on pixels still at the far plane, while a stored 0.7 fails.
// Both methods assume a depth buffer cleared to 1.0.
void qzGLRenderer::DrawOnEmptyPixels(const std::function<void()>& quad) { DrawOnFarPlane(GL_LEQUAL, quad); }

// Stretches a part of the texture over the whole viewport. With a total of 1000, origin 250 and
// size 500, u runs from 0.25 to 0.75 while x still spans -1 to 1.
void qzGLRenderer::drawFullScreenSubTextureQuad(qzOpenGLPassRenderingContext*, tVector2i size, tVector2i origin,
                                                tVector2i total) {
  const qzShader* shader = currentOf(mShaderMgr.get());
  mPrimitives.drawTexturedQuad(attribOf(shader, qzShader::VERTEX_POSITION), attribOf(shader, qzShader::VERTEX_TCOORD0),
                               -1.0f, 1.0f, -1.0f, 1.0f, float(origin[0]) / float(total[0]),
                               float(origin[0] + size[0]) / float(total[0]), float(origin[1]) / float(total[1]),
                               float(origin[1] + size[1]) / float(total[1]));
}

void qzGLRenderer::drawSubScreenTextureQuad(qzOpenGLPassRenderingContext*, const tVector2i& size,
                                            const tVector2i& origin, const tVector2i& total) {
  const qzShader* shader = currentOf(mShaderMgr.get());
  // The same fractions serve as texture coordinates and, scaled to -1 to 1, as positions. A part
  // from u 0.25 to 0.75 lands at x -0.5 to 0.5, its own place in the full picture.
  const float u0 = float(origin[0]) / float(total[0]), u1 = float(origin[0] + size[0]) / float(total[0]);
  const float v0 = float(origin[1]) / float(total[1]), v1 = float(origin[1] + size[1]) / float(total[1]);
  mPrimitives.drawTexturedQuad(attribOf(shader, qzShader::VERTEX_POSITION), attribOf(shader, qzShader::VERTEX_TCOORD0),
                               2.0f * u0 - 1.0f, 2.0f * u1 - 1.0f, 2.0f * v0 - 1.0f, 2.0f * v1 - 1.0f, u0, u1, v0, v1);
}

namespace {
/// Immediate-mode quad through the generic attributes (the texture
/// coordinate first: setting the position attribute emits the vertex).
void screenRectangle(const qzShader* shader, float x0, float x1, float y0, float y1, float u0, float u1, float v0,
                     float v1) {
  const std::int32_t position = attribOf(shader, qzShader::VERTEX_POSITION);
  const std::int32_t texCoord = attribOf(shader, qzShader::VERTEX_TCOORD0);
  // Each row is x, y, u, v. The corners go round counter-clockwise when x0 < x1 and y0 < y1;
  // swapping one pair turns the quad's winding over, which matters with face culling.
  const float corners[4][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x1, y1, u1, v1}, {x0, y1, u0, v1}};
  glBegin(GL_QUADS);
  for (const auto& c : corners) {
    if (texCoord >= 0) glVertexAttrib2f(GLuint(texCoord), c[2], c[3]);
    if (position >= 0)
      glVertexAttrib3f(GLuint(position), c[0], c[1], 0.0f);
    else
      glVertex3f(c[0], c[1], 0.0f);
  }
  glEnd();
}
} // namespace

void qzGLRenderer::drawScreenRectangle(qzOpenGLPassRenderingContext* context, float x0, float x1, float y0, float y1,
                                       float u0, float u1, float v0, float v1) {
  screenRectangle(currentOf(contextShaders(context)), x0, x1, y0, y1, u0, u1, v0, v1);
}

void qzGLRenderer::drawScreenRectangle(qzOpenGLPassRenderingContext* context, float x0, float x1, float y0, float y1,
                                       bool normalized) {
  const float u1 = normalized ? 1.0f : float(context ? context->getViewportWidth() : 1);
  const float v1 = normalized ? 1.0f : float(context ? context->getViewportHeight() : 1);
  drawScreenRectangle(context, x0, x1, y0, y1, 0.0f, u1, 0.0f, v1);
}

// For callers with a shader manager but no context: the pixel size, otherwise read from the
// context's viewport, is passed in and used only when normalized is false.
void qzGLRenderer::drawScreenRectangle(qzShaderMgr* shaders, float x0, float x1, float y0, float y1, int width,
                                       int height, bool normalized) {
  screenRectangle(currentOf(shaders), x0, x1, y0, y1, 0.0f, normalized ? 1.0f : float(width), 0.0f,
                  normalized ? 1.0f : float(height));
}

// Shows a texture in the current viewport through the FinalPass program. It returns false without
// drawing if the context, its manager, the image or the program is not usable. Callers that need
// the depth test afterwards must enable it themselves.
bool qzGLRenderer::renderToScreenBuffer(qzOpenGLPassRenderingContext* context, const TextureReference& image) {
  if (!context || !context->mShaderMgr || !image.isValid()) return false;
  qzShaderMgr* shaders = context->mShaderMgr;
  glDisable(GL_DEPTH_TEST);
  if (!shaders->use(shaders->get("FinalPass"))) return false;
  shaders->activateCurrent();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, image.getTextureId());
  // A sampler uniform takes the number of the texture unit, 0 for GL_TEXTURE0, not the texture id.
  // It is set after activateCurrent because GL applies uniforms to the program in use.
  const std::int32_t unit = 0;
  shaders->getCurrent()->setUniformNameScalari("DiffuseMap", &unit);
  // The viewport's part of the image fills the viewport. The quad reads the
  // renderer's manager: the context's is the same one in the engine.
  qzShaderMgr* own = mShaderMgr.get();
  // The quad looks up its attribute locations in the renderer's manager, so a separate one must
  // hold the same shader, or the locations would not match the active program.
  if (own != shaders && own) own->use(shaders->getCurrent());
  // A 400 x 300 viewport at (400, 0) in an 800 x 600 context samples u from 0.5 to 1 and v from 0
  // to 0.5.
  drawFullScreenSubTextureQuad(context, context->getViewportSize(), context->getViewportOrigin(),
                               context->getContextSize());
  shaders->desactivateCurrent();
  return true;
}

// Runs the computePosition program over the full viewport, feeding it the depth texture, the
// camera's inverse projection and the viewport's place within the context.
void qzGLRenderer::computeWorldPositions(qzOpenGLPassRenderingContext* context, const TextureReference& depth) {
  if (!context || !mShaderMgr) return;
  glDisable(GL_DEPTH_TEST);
  mShaderMgr->use(mShaderMgr->get("computePosition"));
  mShaderMgr->activateCurrent();
  const qzShader* shader = mShaderMgr->getCurrent();
  if (depth.isValid()) {
    glActiveTexture(GL_TEXTURE0);
    // The target comes from the texture's descriptor, so depth textures other than GL_TEXTURE_2D
    // bind correctly too.
    glBindTexture(depth.getDescriptor().target, depth.getTextureId());
    const std::int32_t unit = 0;
    shader->setUniformNameScalari("DepthMap", &unit);
  }
  if (const qzCamera* camera = context->getCamera())
    shader->setUniformNameMatrix4f("cameraProjectionInverse", &camera->getProjectionInverse()[0][0]);
  // The sizes are converted to float before dividing; integer division would turn 400 / 800 into
  // 0. The context size must not be zero.
  const float cw = float(context->getContextWidth()), ch = float(context->getContextHeight());
  // Column-major, as GL expects: the scale sits in elements 0 and 5, the shift in 12 and 13. A 400
  // x 300 viewport at (400, 0) in an 800 x 600 context maps (u, v) to (0.5u + 0.5, 0.5v).
  const float viewportToTexture[16] = {float(context->getViewportWidth()) / cw,
                                       0.0f,
                                       0.0f,
                                       0.0f,
                                       0.0f,
                                       float(context->getViewportHeight()) / ch,
                                       0.0f,
                                       0.0f,
                                       0.0f,
                                       0.0f,
                                       1.0f,
                                       0.0f,
                                       float(context->getViewportOrigin()[0]) / cw,
                                       float(context->getViewportOrigin()[1]) / ch,
                                       0.0f,
                                       1.0f};
  shader->setUniformNameMatrix4f("viewportToTextureMatrix", viewportToTexture);
  drawFullScreenTextureQuad(context);
  // The depth test is on after this call, whether or not it was on before.
  glEnable(GL_DEPTH_TEST);
}

} // namespace qz
