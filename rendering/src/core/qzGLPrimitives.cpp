/*
 * Draws simple shapes from GL buffers that are built on the first draw and cached for later ones.
 * Each draw makes sure the GL entry points are loaded, builds or updates its shape, then binds,
 * draws and unbinds. Flat quads use 16-bit indices and can feed vertex attributes; curved shapes
 * use 32-bit indices and the fixed-function vertex array. Quads with variable corners keep a copy
 * of the last vertices, so their buffer is rewritten only when these change.
 */
#include <qzRendering/qzGLPrimitives.h>

#include "qzGLErrorsPrivate.h"
#include "qzGLPrimitivesPrivate.h"

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzStandardMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <GL/glew.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

namespace qz {

namespace {

using Shape = qzGLPrimitivesShape;

// Splits the quad along the diagonal from corner 0 to corner 2; both triangles keep the turning
// direction of the corners.
const std::uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

// Replaces the buffer's whole store and copies the data, so the source may be temporary. The
// buffer stays bound afterwards.
void upload(GLenum target, GLuint buffer, std::size_t bytes, const void* data) {
  glBindBufferARB(target, buffer);
  glBufferDataARB(target, GLsizeiptrARB(bytes), data, GL_STATIC_DRAW_ARB);
}

std::unique_ptr<Shape> makeShape(const std::vector<float>& vertices, const void* indices, std::size_t indexBytes,
                                 std::uint32_t indexCount, std::uint32_t floatsPerVertex) {
  auto shape = std::make_unique<Shape>();
  glGenBuffersARB(1, &shape->mVertexBuffer);
  glGenBuffersARB(1, &shape->mIndexBuffer);
  upload(GL_ARRAY_BUFFER_ARB, shape->mVertexBuffer, vertices.size() * sizeof(float), vertices.data());
  upload(GL_ELEMENT_ARRAY_BUFFER_ARB, shape->mIndexBuffer, indexBytes, indices);
  shape->mIndexCount = indexCount;
  // 20 floats at 5 per vertex give 4 vertices.
  shape->mVertexCount = std::uint32_t(vertices.size() / floatsPerVertex);
  // A vertex buffer left bound would make later client-memory pointers count as offsets into it.
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  return shape;
}

// A curved shape from the standard meshes: positions only, outside faces.
std::unique_ptr<Shape> standardShape(const std::function<qzGeometry*(const qzStandardMesh&)>& build, float zShift) {
  qzAttributes attributes;
  attributes.SetPositionChannels(3);
  const qzStandardMesh maker(attributes, false, nullptr);
  const qzPointer<qzGeometry> geometry(build(maker));
  // A null shape makes the draw do nothing; as nothing is cached then, the next draw tries to
  // build again.
  if (!geometry || !geometry->getVertexBuffer() || !geometry->getIndexBuffer()) return nullptr;
  const qzVertexBuffer& vertices = *geometry->getVertexBuffer();
  const qzIndexBuffer& indices = *geometry->getIndexBuffer();
  std::vector<float> positions;
  positions.reserve(std::size_t(vertices.GetVertexQuantity()) * 3);
  for (int i = 0; i < vertices.GetVertexQuantity(); ++i) {
    const Wm4::Vector3<float> p = vertices.Position3(i);
    positions.insert(positions.end(), {p[0], p[1], p[2] + zShift});
  }
  // 16-bit indices are widened so that drawCurved() can use one index type for all its shapes.
  std::vector<std::uint32_t> indices32(std::size_t(indices.GetIndexQuantity()));
  for (int i = 0; i < indices.GetIndexQuantity(); ++i)
    indices32[std::size_t(i)] = indices.GetIndexSizeByte() == 2 ? indices.GetShortData()[i] : std::uint32_t(indices[i]);
  return makeShape(positions, indices32.data(), indices32.size() * 4, std::uint32_t(indices32.size()), 3);
}

// Tip at the origin, base of radius 1 at z = 1. Vertices 0 to n - 1 are the rim, n the base centre
// and n + 1 the tip; n = 4 gives 6 vertices and 8 triangles, so 24 indices.
std::unique_ptr<Shape> coneShape(int n) {
  std::vector<float> positions;
  for (int i = 0; i < n; ++i) {
    const double angle = 2.0 * std::numbers::pi * i / n;
    positions.insert(positions.end(), {float(std::cos(angle)), float(std::sin(angle)), 1.0f});
  }
  positions.insert(positions.end(), {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f});
  std::vector<std::uint32_t> indices;
  const auto un = std::uint32_t(n);
  // Sides: the rim is taken backwards so the faces turn outward, and % joins the last rim vertex
  // to the first. With n = 4 and i = 3 the triangle is 0, 3, 5.
  for (std::uint32_t i = 0; i < un; ++i) indices.insert(indices.end(), {(i + 1) % un, i, un + 1});
  // Base: the rim is taken forwards, so this face looks along +z, away from the tip.
  for (std::uint32_t i = 0; i < un; ++i) indices.insert(indices.end(), {un, i, (i + 1) % un});
  return makeShape(positions, indices.data(), indices.size() * 4, std::uint32_t(indices.size()), 3);
}

void drawCurved(const Shape* shape) {
  if (!shape) return;
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, shape->mVertexBuffer);
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, shape->mIndexBuffer);
  glEnableClientState(GL_VERTEX_ARRAY);
  // With a buffer bound, the null pointer means offset 0, so the binds must come before this call
  // and the draw.
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  glDrawElements(GL_TRIANGLES, GLsizei(shape->mIndexCount), GL_UNSIGNED_INT, nullptr);
  glDisableClientState(GL_VERTEX_ARRAY);
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

// Attribute -1 selects the fixed-function vertex array; other values are generic attribute
// indexes. The index type drawn must match kQuadIndices.
void drawPositionQuad(const Shape& shape, std::int32_t attribute) {
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, shape.mVertexBuffer);
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, shape.mIndexBuffer);
  if (attribute == -1) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    glDisableClientState(GL_VERTEX_ARRAY);
  } else {
    glEnableVertexAttribArrayARB(GLuint(attribute));
    glVertexAttribPointerARB(GLuint(attribute), 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    glDisableVertexAttribArrayARB(GLuint(attribute));
  }
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

// Goes round the quad from (x0, y0), counter-clockwise when x0 < x1 and y0 < y1.
std::array<float, 12> quadCorners(float x0, float x1, float y0, float y1, float z) {
  return {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z};
}

} // namespace

qzGLPrimitives::qzGLPrimitives() : mPrivate(std::make_unique<Private>()) {}
qzGLPrimitives::~qzGLPrimitives() = default;

void qzGLPrimitives::drawUnitQuad(std::int32_t vertexAttribute) {
  // Without a current context the GL function pointers may still be null, so nothing is drawn.
  if (!qzGL::impl::EnsureEntryPoints()) return;
  if (!mPrivate->mUnitQuad) {
    const auto corners = quadCorners(0, 1, 0, 1, 0);
    mPrivate->mUnitQuad = makeShape({corners.begin(), corners.end()}, kQuadIndices, sizeof kQuadIndices, 6, 3);
  }
  drawPositionQuad(*mPrivate->mUnitQuad, vertexAttribute);
}

// One buffer serves all corner sets: quads drawn in turn with different corners upload each time,
// repeated ones do not.
void qzGLPrimitives::drawQuad(std::int32_t vertexAttribute, float x0, float x1, float y0, float y1, float z) {
  if (!qzGL::impl::EnsureEntryPoints()) return;
  Private& p = *mPrivate;
  const auto corners = quadCorners(x0, x1, y0, y1, z);
  if (!p.mQuad) {
    p.mQuadCopy = corners;
    p.mQuad = makeShape({corners.begin(), corners.end()}, kQuadIndices, sizeof kQuadIndices, 6, 3);
    ++p.mQuadUploads;
  } else if (corners != p.mQuadCopy) {
    p.mQuadCopy = corners;
    upload(GL_ARRAY_BUFFER_ARB, p.mQuad->mVertexBuffer, sizeof p.mQuadCopy, p.mQuadCopy.data());
    ++p.mQuadUploads;
  }
  drawPositionQuad(*p.mQuad, vertexAttribute);
}

// Each vertex is 5 floats, 20 bytes: x, y, z at offset 0 and s, t at offset 12. An attribute index
// of -1 leaves that input out, unlike in drawQuad(), where it selects fixed function.
void qzGLPrimitives::drawTexturedQuad(std::int32_t positionAttribute, std::int32_t texCoordAttribute, float x0,
                                      float x1, float y0, float y1, float s0, float s1, float t0, float t1) {
  if (!qzGL::impl::EnsureEntryPoints()) return;
  Private& p = *mPrivate;
  // The buffer is made with z = -1 and rewritten with z = 0 when the corners
  // change; only x, y, s and t are compared.
  const std::array<float, 20> vertices{x0, y0, 0, s0, t0, x1, y0, 0, s1, t0, x1, y1, 0, s1, t1, x0, y1, 0, s0, t1};
  if (!p.mTexturedQuad) {
    // The copy keeps z = 0 while the buffer gets -1, so a repeated call compares equal and does
    // not upload.
    p.mTexturedQuadCopy = vertices;
    std::vector<float> initial(vertices.begin(), vertices.end());
    for (int corner = 0; corner < 4; ++corner) initial[std::size_t(corner * 5 + 2)] = -1.0f;
    p.mTexturedQuad = makeShape(initial, kQuadIndices, sizeof kQuadIndices, 6, 5);
    ++p.mTexturedQuadUploads;
  } else if (vertices != p.mTexturedQuadCopy) {
    p.mTexturedQuadCopy = vertices;
    upload(GL_ARRAY_BUFFER_ARB, p.mTexturedQuad->mVertexBuffer, sizeof p.mTexturedQuadCopy,
           p.mTexturedQuadCopy.data());
    ++p.mTexturedQuadUploads;
  }
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, p.mTexturedQuad->mVertexBuffer);
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, p.mTexturedQuad->mIndexBuffer);
  if (positionAttribute != -1) {
    glEnableVertexAttribArrayARB(GLuint(positionAttribute));
    glVertexAttribPointerARB(GLuint(positionAttribute), 3, GL_FLOAT, GL_FALSE, 20, nullptr);
  }
  if (texCoordAttribute != -1) {
    glEnableVertexAttribArrayARB(GLuint(texCoordAttribute));
    glVertexAttribPointerARB(GLuint(texCoordAttribute), 2, GL_FLOAT, GL_FALSE, 20,
                             reinterpret_cast<const void*>(std::uintptr_t(12)));
  }
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
  if (positionAttribute != -1) glDisableVertexAttribArrayARB(GLuint(positionAttribute));
  if (texCoordAttribute != -1) glDisableVertexAttribArrayARB(GLuint(texCoordAttribute));
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

// Covers -1 to 1 in x and y, which is the whole viewport when the program passes positions through
// unchanged.
void qzGLPrimitives::drawTexturedQuad(std::int32_t positionAttribute, std::int32_t texCoordAttribute) {
  drawTexturedQuad(positionAttribute, texCoordAttribute, -1, 1, -1, 1, 0, 1, 0, 1);
}

void qzGLPrimitives::drawUnitDisk() {
  if (!qzGL::impl::EnsureEntryPoints()) return;
  // Matters only while the disk is not built; afterwards the cached mesh is drawn.
  const int n = mPrivate->mTessellation;
  if (!mPrivate->mDisk)
    mPrivate->mDisk = standardShape([n](const qzStandardMesh& m) { return m.Disk(n, n, 1.0f); }, 0.0f);
  drawCurved(mPrivate->mDisk.get());
}

void qzGLPrimitives::drawUnitCylinder() {
  if (!qzGL::impl::EnsureEntryPoints()) return;
  const int n = mPrivate->mTessellation;
  // The shift of 0.5 raises the mesh by half its height, so one centred on the origin spans z from
  // 0 to 1.
  if (!mPrivate->mCylinder)
    mPrivate->mCylinder =
        standardShape([n](const qzStandardMesh& m) { return m.Cylinder(n, n, 1.0f, 1.0f, false); }, 0.5f);
  drawCurved(mPrivate->mCylinder.get());
}

void qzGLPrimitives::drawUnitSphere() {
  if (!qzGL::impl::EnsureEntryPoints()) return;
  const int n = mPrivate->mTessellation;
  if (!mPrivate->mSphere)
    mPrivate->mSphere = standardShape([n](const qzStandardMesh& m) { return m.Sphere(n, n, 1.0f); }, 0.0f);
  drawCurved(mPrivate->mSphere.get());
}

void qzGLPrimitives::drawUnitHalfSphere() {
  if (!qzGL::impl::EnsureEntryPoints()) return;
  const int n = mPrivate->mTessellation;
  if (!mPrivate->mHalfSphere)
    mPrivate->mHalfSphere = standardShape([n](const qzStandardMesh& m) { return m.HalfSphere(n, n, 1.0f); }, 0.0f);
  drawCurved(mPrivate->mHalfSphere.get());
}

void qzGLPrimitives::drawUnitCone() {
  if (!qzGL::impl::EnsureEntryPoints()) return;
  // coneShape() does not return null, so unlike the shapes from standard meshes this one needs no
  // second attempt.
  if (!mPrivate->mCone) mPrivate->mCone = coneShape(mPrivate->mTessellation);
  drawCurved(mPrivate->mCone.get());
}

} // namespace qz
