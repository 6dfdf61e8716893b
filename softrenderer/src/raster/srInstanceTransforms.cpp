// Transform records, the leaf vertex setup and object-space clip planes of
// the triangle rasteriser.

#include "srRasterizerPrivate.h"

#include "../buffers/srAlignedMemory.h"

#include <qzSoftwareRenderer/srDrawBuffer.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <cmath>
#include <limits>

namespace sr {

using tContext = srRasterizer::tTriangleTileContext;
using tTransform = srRasterizer::tInstanceTransform;

// ------------------------------------------------------------------ tile context

srRasterizer::tTriangleTileContext::tTriangleTileContext() {
  tileOriginX = tileOriginY = _mm_setzero_ps();
  // Gives the array pointers storage from the start; larger leaves grow it through setupVertices.
  ensureVertexCapacity(24);
}

srRasterizer::tTriangleTileContext::~tTriangleTileContext() {
  freeClipArrays();
  impl::alignedFree(vertexBlock);
  delete heap;
}

// Grows the block and never shrinks it. Growing discards the old contents and moves every array,
// so callers must ask for room before they fill or keep pointers to the arrays.
void srRasterizer::tTriangleTileContext::ensureVertexCapacity(std::uint32_t count) {
  if (vertexCapacity >= count) return;
  impl::alignedFree(vertexBlock);
  // A multiple of four lets the four-wide loops store a whole last group, and keeps every array
  // start on a 16-byte boundary within an aligned block: 5 vertices take room for 8.
  vertexCapacity = (count + 3) & ~3u;
  // Thirteen arrays of one float a vertex, then the records of four, then
  // the cell codes of eight bytes.
  vertexBlock = impl::alignedAlloc<float>(std::size_t(13 + 4 + 2) * vertexCapacity * sizeof(float));
  float** arrays[13] = {&x,      &y,       &z,  &depth, &inverseDepth, &screenX, &screenY,
                        &nx,     &ny,      &nz, &viewNx, &viewNy,      &viewNz};
  for (std::size_t k = 0; k < 13; ++k) *arrays[k] = vertexBlock + k * vertexCapacity;
  // With a capacity of 24 the records start at float 312 and the cell codes at float 408 of 456.
  screenRecords = vertexBlock + std::size_t(13) * vertexCapacity;
  cellCodes = reinterpret_cast<std::uint64_t*>(vertexBlock + std::size_t(13 + 4) * vertexCapacity);
}

// Sizes the arrays for the largest number of planes that can survive transformClipPlanes, which
// writes into them without a capacity check. With no planes the pointers stay null.
void srRasterizer::tTriangleTileContext::allocateClipArrays(std::uint32_t noPlanes) {
  freeClipArrays();
  if (noPlanes == 0) return;
  clipScratch = impl::alignedAlloc<__m128>(std::size_t(noPlanes) * 16 * sizeof(__m128));
  objectPlanes = impl::alignedAlloc<Wm4::Vector4<float>>(std::size_t(noPlanes) * sizeof(Wm4::Vector4<float>));
  // One entry per plane is enough, because a group is written only when it contributed at least
  // one plane.
  objectGroupSizes = impl::alignedAlloc<std::uint32_t>(std::size_t(noPlanes) * sizeof(std::uint32_t));
}

void srRasterizer::tTriangleTileContext::freeClipArrays() {
  impl::alignedFree(clipScratch);
  impl::alignedFree(objectPlanes);
  impl::alignedFree(objectGroupSizes);
  // Cleared so that a later call, from allocateClipArrays or the destructor, does not free the
  // same blocks again.
  clipScratch = nullptr;
  objectPlanes = nullptr;
  objectGroupSizes = nullptr;
  noObjectPlanes = noObjectGroups = 0;
}

namespace impl {

// ------------------------------------------------------------------ records

void buildTransformRecord(tTransform& record, const Wm4::Matrix4<float>& m, const Wm4::Matrix3<float>& n,
                          bool orthographic) {
  // In perspective the depth is the homogeneous w in column 3, by which x and y are later divided.
  // A parallel projection has no depth in w, so column 2, the z, is taken.
  const int depthColumn = orthographic ? 2 : 3;
  for (int i = 0; i < 4; ++i) {
    // Points are row vectors, so each record "row" holds a column of m: the coordinate is x *
    // row[0] + y * row[1] + z * row[2] + row[3].
    record.depthRowScalar[i] = m(i, depthColumn);
    record.xRowScalar[i] = m(i, 0);
    record.yRowScalar[i] = m(i, 1);
    record.depthRow[i] = _mm_set1_ps(record.depthRowScalar[i]);
    record.xRow[i] = _mm_set1_ps(record.xRowScalar[i]);
    record.yRow[i] = _mm_set1_ps(record.yRowScalar[i]);
  }
  for (int i = 0; i < 9; ++i) {
    record.normalMatrixScalar[i] = n(i / 3, i % 3);
    record.normalMatrix[i] = _mm_set1_ps(record.normalMatrixScalar[i]);
  }
}

namespace {
// Up to this many instances the owner builds the records itself: about a
// hundred nanoseconds each.
constexpr std::uint32_t sInlineTransforms = 256;
} // namespace

// Sets the camera matrices, the projection kind, the record array and the chunk size before any
// record job runs, since transformInstances reads all of them.
void prepareFrame(srRasterizer::tRasterizerData& data) {
  const auto width = float(data.drawBuffer->getScreenWidth());
  const auto height = float(data.drawBuffer->getScreenHeight());
  // Maps ndc to (ndc + 1) * size / 2 + offset once divided by w: at width 640 and offset 0.5, ndc
  // -1 lands on 0.5 and ndc 0 on 320.5.
  const Wm4::Matrix4<float> viewport(width / 2, 0, 0, 0, 0, height / 2, 0, 0, 0, 0, 1, 0,
                                     width / 2 + data.subPixelOffset.X(), height / 2 + data.subPixelOffset.Y(), 0, 1);
  data.cameraMatrix = data.camera->getViewProjection() * viewport;
  const Wm4::Matrix4<float>& viewInverse = data.camera->getViewInverse();
  // For a rigid view the inverse's rotation is the transpose of the view's, so multiplying it by a
  // column normal gives the eye-space normal, although points are multiplied as rows.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) data.normalCamera(r, c) = viewInverse(r, c);
  data.orthographic = !data.camera->isPerspective();

  if (!data.rootTransform) data.rootTransform = new tTransform;
  buildTransformRecord(*data.rootTransform, data.cameraMatrix, data.normalCamera, data.orthographic);

  const std::uint32_t n = data.scene->getNoInstances();
  // The array only grows. Old records need not be copied, because all n are rebuilt below.
  if (data.instanceCapacity < n) {
    delete[] data.instanceTransforms;
    data.instanceTransforms = new tTransform[n];
    data.instanceCapacity = n;
  }
  data.noInstanceTransforms = n;
  // Rounded up so that the jobs cover every instance: 10 instances on 4 threads give chunks of 3,
  // 3, 3 and 1. The thread count must not be zero.
  data.transformChunk = (n + data.noThreads - 1) / data.noThreads;
  // A few records cost less than waking the workers, and on a busy machine
  // a worker that is slow to wake would hold the frame for them.
  if (n <= sInlineTransforms) {
    // The same job split as in the pool, run in sequence, so both routes write the same records.
    for (std::uint32_t job = 0; job < data.noThreads; ++job) transformInstances(data, job);
    return;
  }
  data.transformPool->setJobsData(data.noThreads, &data);
  data.transformPool->start();
}

// Each job writes only its own range of records and reads shared data that prepareFrame has
// already set, so jobs need no lock.
void transformInstances(srRasterizer::tRasterizerData& data, std::uint32_t job) {
  const std::uint64_t first = std::uint64_t(job) * data.transformChunk;
  // A late job may start past the end: 5 instances on 4 threads make chunks of 2, job 3 has first
  // 6 and end 5, and its loop does nothing.
  const std::uint64_t end = std::min<std::uint64_t>(first + data.transformChunk, data.noInstanceTransforms);
  for (std::uint64_t i = first; i < end; ++i) {
    const auto* transformation = data.scene->getInstance(std::uint32_t(i)).worldTransformation;
    tTransform& record = data.instanceTransforms[i];
    if (!transformation) {
      // An updater's instance without a transformation is placed as is.
      buildTransformRecord(record, data.cameraMatrix, data.normalCamera, data.orthographic);
      continue;
    }
    Wm4::Matrix4<float> h;
    transformation->GetHomogeneous(h);
    // The point matrix applies the instance first and the camera second, reading left to right;
    // the normal matrix multiplies column vectors, so its factors stand in the opposite order.
    buildTransformRecord(record, h * data.cameraMatrix, data.normalCamera * transformation->GetRotate(),
                         data.orthographic);
  }
}

// ------------------------------------------------------------------ leaf vertex setup

template <bool orthographic, bool withNormals>
bool setupVertices(const srSceneHierarchy::tSrcModelData& model, const float* positions, const tTransform& transform,
                   tContext& context, std::uint32_t vertexStart, std::uint32_t vertexEnd) {
  // Rejects an empty or reversed range before the unsigned subtraction could wrap.
  if (vertexEnd <= vertexStart) return false;
  const std::uint32_t count = vertexEnd - vertexStart;
  context.ensureVertexCapacity(count);
  const qz::qzVertexBuffer& buffer = *model.vertexBuffer;
  // A negative quantity becomes 0, so every remap index fails the range test below instead of
  // passing as a huge unsigned bound.
  const auto noVertices = std::uint32_t(std::max(buffer.GetVertexQuantity(), 0));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The packed positions are already in remapped order, three floats a vertex, and are indexed by
  // vertexStart directly. They carry no normals, so the variants with normals go through the remap
  // table.
  if (!withNormals && positions) {
    const float* p = positions + 3 * std::size_t(vertexStart);
    std::uint32_t s = 0;
    // Four vertices at a time: x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3.
    for (; s + 4 <= count; s += 4, p += 12) {
      // Loads are unaligned because vertexStart may be any vertex. Three loads read exactly twelve
      // floats, so nothing past the fourth vertex is touched.
      const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4), c = _mm_loadu_ps(p + 8);
      const __m128 x2y2x3y3 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 1, 3, 2));
      const __m128 y0z0y1z1 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1));
      _mm_store_ps(context.x + s, _mm_shuffle_ps(a, x2y2x3y3, _MM_SHUFFLE(2, 0, 3, 0)));
      _mm_store_ps(context.y + s, _mm_shuffle_ps(y0z0y1z1, x2y2x3y3, _MM_SHUFFLE(3, 1, 2, 0)));
      _mm_store_ps(context.z + s, _mm_shuffle_ps(y0z0y1z1, c, _MM_SHUFFLE(3, 0, 3, 1)));
    }
    // The one to three vertices left over, copied singly to avoid reading beyond the range.
    for (; s < count; ++s, p += 3) {
      context.x[s] = p[0];
      context.y[s] = p[1];
      context.z[s] = p[2];
    }
  } else {
    for (std::uint32_t s = 0; s < count; ++s) {
      const std::uint32_t index = model.vertexRemap[vertexStart + s];
      if (index >= noVertices) {
        // A remap entry past the buffer: the vertex has no place, and the
        // kernels draw nothing of a triangle with a NaN position.
        context.x[s] = context.y[s] = context.z[s] = nan;
        if constexpr (withNormals) context.nx[s] = context.ny[s] = context.nz[s] = 0.0f;
        continue;
      }
      const Wm4::Vector3<float> p = buffer.Position3(int(index));
      context.x[s] = p[0];
      context.y[s] = p[1];
      context.z[s] = p[2];
      if constexpr (withNormals) {
        const Wm4::Vector3<float> n = buffer.Normal3(int(index));
        context.nx[s] = n[0];
        context.ny[s] = n[1];
        context.nz[s] = n[2];
      }
    }
  }
  const bool exact = context.exactArithmetic;
  // The last group may include lanes past count, holding leftover values. Their results land in
  // the rounded-up capacity and belong to no vertex of this leaf.
  for (std::uint32_t s = 0; s < count; s += 4) {
    const __m128 px = _mm_load_ps(context.x + s), py = _mm_load_ps(context.y + s), pz = _mm_load_ps(context.z + s);
    auto apply = [&](const __m128* row) { return madd(px, row[0], madd(py, row[1], madd(pz, row[2], row[3]))); };
    const __m128 d = apply(transform.depthRow);
    const __m128 inverse = reciprocalRefined(d, exact);
    _mm_store_ps(context.depth + s, d);
    _mm_store_ps(context.inverseDepth + s, inverse);
    __m128 sx = apply(transform.xRow), sy = apply(transform.yRow);
    // Only perspective divides by depth; the orthographic variant still stores the reciprocal for
    // the records.
    if constexpr (!orthographic) {
      sx = _mm_mul_ps(sx, inverse);
      sy = _mm_mul_ps(sy, inverse);
    }
    // Subtracted after the division, so positions are relative to the tile's origin, as
    // drawableLanes and computeCellCodes expect when they compare with 0 and tileMax.
    sx = _mm_sub_ps(sx, context.tileOriginX);
    sy = _mm_sub_ps(sy, context.tileOriginY);
    _mm_store_ps(context.screenX + s, sx);
    _mm_store_ps(context.screenY + s, sy);
    __m128 r0 = sx, r1 = sy, r2 = d, r3 = inverse;
    // Turns four separate arrays into one record (x, y, D, 1/D) per vertex, so that drawableLanes
    // fetches a corner with a single aligned load.
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    float* records = context.screenRecords + 4 * std::size_t(s);
    _mm_store_ps(records, r0);
    _mm_store_ps(records + 4, r1);
    _mm_store_ps(records + 8, r2);
    _mm_store_ps(records + 12, r3);
    if constexpr (withNormals) {
      const __m128 nx = _mm_load_ps(context.nx + s), ny = _mm_load_ps(context.ny + s),
                   nz = _mm_load_ps(context.nz + s);
      // Row-major 3 x 3 times a column vector. The result is not normalised here.
      const __m128* m = transform.normalMatrix;
      _mm_store_ps(context.viewNx + s, madd(m[0], nx, madd(m[1], ny, _mm_mul_ps(m[2], nz))));
      _mm_store_ps(context.viewNy + s, madd(m[3], nx, madd(m[4], ny, _mm_mul_ps(m[5], nz))));
      _mm_store_ps(context.viewNz + s, madd(m[6], nx, madd(m[7], ny, _mm_mul_ps(m[8], nz))));
    }
  }
  return true;
}

template bool setupVertices<false, false>(const srSceneHierarchy::tSrcModelData&, const float*, const tTransform&,
                                          tContext&, std::uint32_t, std::uint32_t);
template bool setupVertices<false, true>(const srSceneHierarchy::tSrcModelData&, const float*, const tTransform&,
                                          tContext&, std::uint32_t, std::uint32_t);
template bool setupVertices<true, false>(const srSceneHierarchy::tSrcModelData&, const float*, const tTransform&,
                                          tContext&, std::uint32_t, std::uint32_t);
template bool setupVertices<true, true>(const srSceneHierarchy::tSrcModelData&, const float*, const tTransform&,
                                          tContext&, std::uint32_t, std::uint32_t);

// ------------------------------------------------------------------ clip planes

Wm4::Vector4<float> planeToObjectSpace(const Wm4::Vector4<float>& plane, const float* h) {
  // f(L p + t) = (L^T n) . p + n . t + d; row i of h is column i of L.
  Wm4::Vector4<float> out;
  // For a translation by (5, 0, 0) and the plane (1, 0, 0, -7), the loop gives (1, 0, 0, 5) and
  // adding d makes the last entry -2: object x = 2 is world x = 7.
  for (int i = 0; i < 4; ++i)
    out[i] = h[4 * i + 0] * plane[0] + h[4 * i + 1] * plane[1] + h[4 * i + 2] * plane[2];
  out[3] += plane[3];
  return out;
}

// Writes the kept planes densely into the context, which must hold room for noPlanes from
// allocateClipArrays. Groups keep their order.
void transformClipPlanes(tContext& context, const qz::qzGenericTransformation<float>* transformation,
                         const Wm4::Vector4<float>* planes, const std::uint32_t* planeMasks,
                         const std::uint32_t* groupSizes, std::uint32_t noPlanes, std::uint32_t noGroups,
                         std::uint32_t excludedFlags) {
  // The identity stays in use when there is no transformation, so the planes pass through
  // unchanged.
  float h[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  if (transformation) {
    Wm4::Matrix4<float> m;
    transformation->GetHomogeneous(m);
    for (int i = 0; i < 16; ++i) h[i] = m(i / 4, i % 4);
  }
  std::uint32_t k = 0, g2 = 0, j = 0;
  for (std::uint32_t g = 0; g < noGroups && j < noPlanes; ++g) {
    std::uint32_t contributed = 0;
    for (std::uint32_t p = 0; p < groupSizes[g] && j < noPlanes; ++p, ++j) {
      // The source index j still advances over a skipped plane, which keeps masks and planes in
      // step with the group sizes.
      if (planeMasks[j] & excludedFlags) continue;
      context.objectPlanes[k++] = planeToObjectSpace(planes[j], h);
      ++contributed;
    }
    // A group left without planes is dropped, not stored as size 0: sizes 2, 1, 3 with the middle
    // plane excluded become 2, 3 over five planes.
    if (contributed > 0) context.objectGroupSizes[g2++] = contributed;
  }
  context.noObjectPlanes = std::int32_t(k);
  context.noObjectGroups = std::int32_t(g2);
}

} // namespace impl

} // namespace sr
