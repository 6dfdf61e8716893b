// Welding sorts the corner keys with a least-significant-digit radix sort
// over their 32 bytes (stable, linear); byte positions on which every key
// agrees are skipped, which leaves the same order. The histograms of the
// passes that remain are counted in one pass over the keys.

#include "IndexedFaceSetBuilder.h"

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace qz {

namespace {

// Keeps the low 32 bits and extends their sign: 4294967295 becomes -1, and 4294967298 becomes 2.
std::int64_t low32(std::int64_t value) { return std::int32_t(std::uint32_t(std::uint64_t(value))); }

// One unsigned comparison tests both ends of the range: -1 turns into the largest 64-bit value and
// so is never below a count.
bool below(std::int64_t index, int count) { return std::uint64_t(index) < std::uint64_t(count); }

/// The length of an index list without its final -1 (optional after the
/// last face).
std::size_t withoutFinalEnd(const IndexedFaceSetBuilder::tIndices& list) {
  // Just one end mark is dropped: 0 1 2 -1 gives 3, while 0 1 2 -1 -1 gives 4.
  return !list.empty() && list.back() == -1 ? list.size() - 1 : list.size();
}

/// Per-vertex index lists must have the coordinate list's length and -1
/// exactly where it has them (either may end its last face with -1 or not);
/// the largest other entry is returned.
bool alignedWith(const IndexedFaceSetBuilder::tIndices& list,
                 const IndexedFaceSetBuilder::tIndices* coordinates, std::int64_t& largest) {
  if (!coordinates) return false;
  const std::size_t length = withoutFinalEnd(list);
  if (withoutFinalEnd(*coordinates) != length) return false;
  // This start value survives when the list holds nothing but -1; the callers take it to mean that
  // there is no entry to check.
  largest = std::numeric_limits<std::int64_t>::min();
  for (std::size_t i = 0; i < length; ++i) {
    if (((*coordinates)[i] == -1) != (list[i] == -1)) return false;
    if (list[i] != -1) largest = std::max(largest, list[i]);
  }
  return true;
}

/// Where corner i of a face starting at `entry` sits in its fan of
/// triangles (0 1 2, 0 2 3, 0 3 4, ...).
int fanEntry(int entry, int i) { return i < 3 ? entry + i : entry + 3 * (i - 2) + 2; }

using tSortable = IndexedFaceSetBuilder::tKeyedCorner;

// Sorts in place, from the first key byte to the last, so later bytes outweigh earlier ones. Bytes
// compare as unsigned, which puts -1 after the small indices; welding needs equal keys side by
// side, not numeric order.
void radixSort(std::vector<tSortable>& items) {
  constexpr int kBytes = int(sizeof(IndexedFaceSetBuilder::tCornerKey));
  // The code below reads a key both as four 64-bit words and as 32 single bytes, so its size must
  // not change alone.
  static_assert(kBytes == 32);
  if (items.empty()) return;
  // The byte positions on which some key differs from the first: only
  // those take a pass (a pass over a byte all keys share keeps the order).
  std::uint64_t differs[4] = {0, 0, 0, 0};
  const auto* first = reinterpret_cast<const std::uint64_t*>(&items.front().key);
  for (const tSortable& item : items) {
    const auto* words = reinterpret_cast<const std::uint64_t*>(&item.key);
    // XOR leaves a bit set wherever a key departs from the first one. Keys that differ only in
    // coordinates 3 and 5 give 6, so a single byte needs a pass.
    for (int w = 0; w < 4; ++w) differs[w] |= words[w] ^ first[w];
  }
  std::vector<int> passes;
  // Byte p is taken from the low end of its word, which is memory position p on a little-endian
  // machine; the passes read the key bytes by that same p.
  for (int p = 0; p < kBytes; ++p)
    if ((differs[p / 8] >> (8 * (p % 8))) & 0xFF) passes.push_back(p);
  if (passes.empty()) return;
  std::vector<std::array<std::uint32_t, 256>> histograms(passes.size());
  for (auto& histogram : histograms) histogram.fill(0);
  // Reordering the items does not change how often a byte value occurs, so the counts for later
  // passes can be taken before the first one moves anything.
  for (const tSortable& item : items) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&item.key);
    for (std::size_t h = 0; h < passes.size(); ++h) ++histograms[h][bytes[passes[h]]];
  }
  // The scratch array is filled whole by the first pass: left uninitialised.
  const std::unique_ptr<tSortable[]> scratch(new tSortable[items.size()]);
  tSortable* from = items.data();
  tSortable* to = scratch.get();
  for (std::size_t h = 0; h < passes.size(); ++h) {
    const int p = passes[h];
    auto& histogram = histograms[h];
    std::uint32_t sum = 0;
    // Turns counts into the first output position for each byte value: counts 2, 0, 3 become 0, 2,
    // 2.
    for (auto& slot : histogram) sum += std::exchange(slot, sum);
    // Walking forward keeps items with equal bytes in their earlier order. Each pass depends on
    // that to preserve what the passes before it sorted.
    for (std::size_t i = 0; i < items.size(); ++i)
      to[histogram[reinterpret_cast<const unsigned char*>(&from[i].key)[p]]++] = from[i];
    std::swap(from, to);
  }
  // After an odd number of passes the sorted items lie in the scratch array and have to be copied
  // back.
  if (from != items.data()) std::memcpy(items.data(), from, items.size() * sizeof(tSortable));
}

bool sameKey(const IndexedFaceSetBuilder::tCornerKey& a, const IndexedFaceSetBuilder::tCornerKey& b) {
  return a.coordinate == b.coordinate && a.normal == b.normal && a.texCoord == b.texCoord &&
         a.color == b.color;
}

} // namespace

IndexedFaceSetBuilder::~IndexedFaceSetBuilder() = default;

// Forgets the borrowed field data of a set and restores the values that hold for fields a file
// leaves out: convex, with colors and normals per vertex.
void IndexedFaceSetBuilder::resetFields() {
  mColors = mCoordinates = mNormals = nullptr;
  mTexCoords = nullptr;
  mColorIndices = mCoordIndices = mNormalIndices = mTexCoordIndices = nullptr;
  mColorPerVertex = mConvex = mNormalPerVertex = true;
}

std::string IndexedFaceSetBuilder::where(const tVrmlLocation& location, int corners) {
  return "between lines " + std::to_string(location.first_line) + " and " +
         std::to_string(location.last_line) + " (" + std::to_string(corners) + " corners)";
}

// Decides for a face of more than four corners whether it is dropped, kept as a fan or marked for
// clipping. buildFaces calls it once the coordinate pointers are known to be set.
void IndexedFaceSetBuilder::classifyPolygon(tFace& face, const tVrmlLocation& location) {
  // Set before any return, so that a face left early still counts as a full fan: 6 corners give 4
  // triangles.
  face.triangles = face.count - 2;
  face.clip = false;
  const int pointCount = mCoordinates->GetQuantity();
  const Wm4::Vector3<float>* points = mCoordinates->GetData();
  const std::int64_t* corners = mCoordIndices->data() + face.start;
  // An index past the points fails the whole set later.
  for (int i = 0; i < face.count; ++i)
    if (!below(corners[i], pointCount)) return;
  // No line to judge through a coordinate that is not finite: the face is
  // kept (and clipping keeps it as its fan).
  bool finite = true;
  for (int i = 0; i < face.count && finite; ++i)
    for (int c = 0; c < 3; ++c) finite = finite && std::isfinite(points[corners[i]][c]);
  if (!finite) {
    face.clip = !mConvex;
    return;
  }
  // On one line when no corner stands off the line from the first corner
  // to the one farthest from it (all coincide when that one is the first).
  using tPoint = Wm4::Vector3<double>;
  // Double precision matters because the test below multiplies squared lengths: a float square
  // already overflows for coordinates above about 1.8e19.
  const auto pointAt = [&](int i) {
    const Wm4::Vector3<float>& p = points[corners[i]];
    return tPoint(p[0], p[1], p[2]);
  };
  const tPoint origin = pointAt(0);
  tPoint far = origin;
  double reach = 0.0;
  for (int i = 1; i < face.count; ++i) {
    const double d = (pointAt(i) - origin).SquaredLength();
    if (d > reach) reach = d, far = pointAt(i);
  }
  bool flat = true;
  // The squared cross product is reach times the squared distance from the line, so a corner
  // counts as on the line within a millionth of the farthest distance. With reach 100, a length of
  // 10, that is 0.00001. When reach is 0 the loop does not run and flat stays true.
  for (int i = 1; i < face.count && flat && reach > 0.0; ++i)
    flat = (far - origin).Cross(pointAt(i) - origin).SquaredLength() <= 1e-12 * reach * reach;
  if (flat) {
    // The record stays in the list with no triangles, because per-face normals and colors are
    // matched by record number.
    face.triangles = 0;
    report(1, location.first_line, "Face discarded  " + where(location, face.count));
    return;
  }
  face.clip = !mConvex;
}

// Splits the coordinate list at each -1 into face records and counts their triangles; false
// refuses the whole set. Faces too short for a triangle keep a record: 0 1 2 -1 3 4 -1 0 2 3 gives
// three records with 1, 0 and 1 triangles.
bool IndexedFaceSetBuilder::buildFaces(std::vector<tFace>& faces, int& triangles,
                                       std::int64_t& largest, const tVrmlLocation& location) {
  faces.clear();
  triangles = 0;
  largest = std::numeric_limits<std::int32_t>::min();
  if (!mCoordinates || !mCoordIndices || mCoordIndices->empty()) return false;
  faces.reserve(mCoordIndices->size() / 4 + 1);
  std::int64_t triangleCount = 0;
  bool anyIndex = false;
  tFace face;
  const auto finish = [&] {
    // Three or four corners go straight to their fan without the straight-line test; only
    // classifyPolygon marks a face for clipping.
    if (face.count > 4)
      classifyPolygon(face, location);
    else
      face.triangles = face.count >= 3 ? face.count - 2 : 0;
    triangleCount += face.triangles;
    faces.push_back(face);
  };
  for (std::size_t i = 0; i < mCoordIndices->size(); ++i) {
    const std::int64_t v = (*mCoordIndices)[i];
    // Two end marks in a row yield a record with no corners, which still uses up one per-face
    // entry.
    if (v == -1) {
      finish();
      face = tFace();
      face.start = i + 1;
      continue;
    }
    if (v < -1) return false;
    anyIndex = true;
    // A face of more corners than an int counts is refused whole.
    if (face.count == INT_MAX) return false;
    ++face.count;
    largest = std::max(largest, v);
  }
  // The final -1 is optional: the last face counts without it.
  if (face.count > 0) finish();
  // Three indices per triangle must fit the index buffer's count.
  if (triangleCount > INT_MAX / 3) return false;
  triangles = int(triangleCount);
  // A list of end marks alone is refused. Past this check each coordinate index lies within the
  // points, since negative ones were refused in the loop.
  return anyIndex && largest < mCoordinates->GetQuantity();
}

// Tells whether an attribute with count values can serve all faces, through its own index list or
// without one. Only the upper bound is tested here; negative entries pass and get a fallback value
// in buildGeometry.
bool IndexedFaceSetBuilder::checkAttribute(const std::vector<tFace>& faces, std::int64_t largest,
                                           int count, const tIndices* indices,
                                           bool perVertex) const {
  const bool listed = indices && !indices->empty();
  if (perVertex) {
    // Without a list the coordinate indices pick the values, so the largest of them must be in
    // range.
    if (!listed) return count > largest;
    std::int64_t largestEntry = 0;
    if (!alignedWith(*indices, mCoordIndices, largestEntry)) return false;
    return largestEntry == std::numeric_limits<std::int64_t>::min() || largestEntry < count;
  }
  // Without a list the record number picks the value, so dropped and short faces count too: three
  // records need three values even if one has no triangle.
  if (!listed) return std::uint64_t(count) >= faces.size();
  // One entry per face record: a shorter list leaves faces without one.
  if (indices->size() < faces.size()) return false;
  // The whole list is tested, including entries beyond the last face. It is not empty here, so the
  // maximum exists.
  return *std::max_element(indices->begin(), indices->end()) < count;
}

bool IndexedFaceSetBuilder::checkNormals(const std::vector<tFace>& faces,
                                         std::int64_t largest) const {
  return mNormals &&
         checkAttribute(faces, largest, mNormals->GetQuantity(), mNormalIndices, mNormalPerVertex);
}

bool IndexedFaceSetBuilder::checkColors(const std::vector<tFace>& faces,
                                        std::int64_t largest) const {
  return mColors &&
         checkAttribute(faces, largest, mColors->GetQuantity(), mColorIndices, mColorPerVertex);
}

// Texture coordinates have no per-face form: they follow the per-vertex rules, falling back on the
// coordinate indices when no list is given.
bool IndexedFaceSetBuilder::checkTexCoords(std::int64_t largest) const {
  if (!mTexCoords) return false;
  if (!mTexCoordIndices || mTexCoordIndices->empty()) return mTexCoords->GetQuantity() > largest;
  std::int64_t largestEntry = 0;
  if (!alignedWith(*mTexCoordIndices, mCoordIndices, largestEntry)) return false;
  return largestEntry == std::numeric_limits<std::int64_t>::min() ||
         largestEntry < mTexCoords->GetQuantity();
}

// Appends one key per triangle corner, numbered by its place in the index buffer so that
// buildGeometry can find that place after sorting. A face 0 1 2 3 gives the coordinates 0 1 2 0 2
// 3, numbered 0 to 5.
void IndexedFaceSetBuilder::expandCorners(const std::vector<tFace>& faces,
                                          std::vector<tKeyedCorner>& keys, bool useNormals,
                                          bool useColors, bool useTexCoords) const {
  const bool normalsPerVertex = useNormals && mNormalPerVertex;
  const bool colorsPerVertex = useColors && mColorPerVertex;
  // A usable per-vertex list runs beside the coordinate list, -1 for -1,
  // so a corner's entry sits at the corner's own position.
  const tIndices* normalList =
      normalsPerVertex && mNormalIndices && !mNormalIndices->empty() ? mNormalIndices : nullptr;
  const tIndices* colorList =
      colorsPerVertex && mColorIndices && !mColorIndices->empty() ? mColorIndices : nullptr;
  const tIndices* texCoordList =
      useTexCoords && mTexCoordIndices && !mTexCoordIndices->empty() ? mTexCoordIndices : nullptr;
  const auto valueAt = [](const tIndices* list, std::size_t position, std::int64_t coordinate) {
    return list ? low32((*list)[position]) : coordinate;
  };
  // An attribute that is unused or given per face stays -1 in all keys, so it never keeps two
  // corners from being welded.
  std::int64_t normal = -1, color = -1, texCoord = -1;
  const auto keyOf = [&](const tFace& face, int i) {
    const std::size_t position = face.start + std::size_t(i);
    const std::int64_t coordinate = (*mCoordIndices)[position];
    if (normalsPerVertex) normal = valueAt(normalList, position, coordinate);
    if (colorsPerVertex) color = valueAt(colorList, position, coordinate);
    if (useTexCoords) texCoord = valueAt(texCoordList, position, coordinate);
    return tCornerKey{coordinate, normal, texCoord, color};
  };
  // Each face as its fan from its first corner.
  for (const tFace& face : faces) {
    // A face without triangles takes no room in the index buffer; the walks in applyPerFace and
    // clipPolygons count on this when they advance by 3 per triangle.
    if (face.triangles == 0) continue;
    const tCornerKey first = keyOf(face, 0);
    tCornerKey previous = keyOf(face, 1);
    for (int i = 2; i < face.count; ++i) {
      const tCornerKey current = keyOf(face, i);
      keys.push_back(tKeyedCorner{first, std::uint32_t(keys.size())});
      keys.push_back(tKeyedCorner{previous, std::uint32_t(keys.size())});
      keys.push_back(tKeyedCorner{current, std::uint32_t(keys.size())});
      previous = current;
    }
  }
}

// Gives each vertex the mean of the values of the faces that meet there. Normals (0, 0, 1) and (1,
// 0, 0) on a shared vertex give (0.5, 0, 0.5), which is not scaled back to unit length. It reads
// the indices as fans, so it must run before clipPolygons.
void IndexedFaceSetBuilder::applyPerFace(const std::vector<tFace>& faces,
                                         const qzIndexBuffer& indices,
                                         const tIndices* faceIndices, int vertexCount,
                                         const Wm4::Vector3<float>* values, int count,
                                         const Wm4::Vector3<float>& fallback,
                                         std::vector<Wm4::Vector3<float>>& means) const {
  means.assign(std::size_t(vertexCount), Wm4::Vector3<float>(0.0f, 0.0f, 0.0f));
  std::vector<int> counts(std::size_t(vertexCount), 0);
  const bool listed = faceIndices && !faceIndices->empty();
  int entry = 0;
  for (std::size_t number = 0; number < faces.size(); ++number) {
    const tFace& face = faces[number];
    if (face.triangles == 0) continue;
    // The number counts all records, dropped faces included, to stay in step with the file's
    // per-face list.
    const std::int64_t index = listed ? low32((*faceIndices)[number]) : std::int64_t(number);
    const Wm4::Vector3<float> value = index >= 0 && index < count ? values[index] : fallback;
    // Goes over the face's corners, not its triangles: the first corner is in each triangle of the
    // fan but must weigh only once.
    for (int i = 0; i < face.count; ++i) {
      const int vertex = indices[fanEntry(entry, i)];
      means[std::size_t(vertex)] += value;
      ++counts[std::size_t(vertex)];
    }
    entry += 3 * face.triangles;
  }
  for (std::size_t v = 0; v < means.size(); ++v)
    if (counts[v] > 0) means[v] /= float(counts[v]);
}

// Replaces the fans of marked faces by a proper triangulation in the same slots of the index
// buffer. The vertex positions must be filled in by then.
void IndexedFaceSetBuilder::clipPolygons(const std::vector<tFace>& faces,
                                         const qzVertexBuffer& vertices, qzIndexBuffer& indices,
                                         const tVrmlLocation& location) {
  using tCut = qzMeshUtils::tPolygonCut;
  std::vector<std::int32_t> corners;
  int entry = 0;
  for (const tFace& face : faces) {
    if (face.clip) {
      corners.resize(std::size_t(face.count));
      // The outline is read back from the fan before its slots are overwritten. Five corners
      // starting at entry 0 come from slots 0, 1, 2, 5 and 8.
      for (int i = 0; i < face.count; ++i) corners[std::size_t(i)] = indices[fanEntry(entry, i)];
      const tCut cut = qzMeshUtils::TriangulatePolygon(
          &vertices, corners.data(), indices.getData() + entry, std::uint32_t(face.count));
      // Both of these results leave the face as its fan, so it is reported but not lost.
      if (cut == tCut::FanTooLarge)
        report(1, location.first_line,
               "Face too large to clip kept as a fan  " + where(location, face.count));
      else if (cut == tCut::FanNotFinite)
        report(1, location.first_line,
               "Face with a non-finite coordinate kept as a fan  " + where(location, face.count));
    }
    entry += 3 * face.triangles;
  }
}

// Welds the triangle corners into vertices, fills in the attributes and returns a new geometry, or
// null when there are no triangles. The use flags must come from the matching checks, since the
// attribute arrays are read without a null test.
qzGeometry* IndexedFaceSetBuilder::buildGeometry(const std::vector<tFace>& faces,
                                                 bool useNormals, bool useColors,
                                                 bool useTexCoords, int triangles,
                                                 const tVrmlLocation& location) {
  if (triangles <= 0) return nullptr;
  // Fits an int because buildFaces refuses more than INT_MAX / 3 triangles.
  const int cornerCount = 3 * triangles;
  auto* indices = new qzIndexBuffer(cornerCount, qzIndexBuffer::IBT_32);
  // The holder keeps a reference while the mesh is built, so an exception further down still frees
  // the buffer.
  const qzPointer<qzIndexBuffer> indexHolder(indices);
  std::vector<tSortable> sorted;
  sorted.reserve(std::size_t(cornerCount));
  expandCorners(faces, sorted, useNormals, useColors, useTexCoords);
  radixSort(sorted);

  std::vector<tCornerKey> vertexKeys;
  // Each run of equal keys becomes one vertex. Triangles 0 1 2 and 0 2 3 sort to 0 0 1 2 2 3,
  // which gives four vertices and the indices 0 1 2 0 2 3.
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (i == 0 || !sameKey(sorted[i].key, sorted[i - 1].key)) vertexKeys.push_back(sorted[i].key);
    (*indices)[int(sorted[i].corner)] = int(vertexKeys.size() - 1);
  }
  // Assigning an empty vector gives the memory back before the vertex buffer is allocated; clear
  // would keep it.
  sorted = std::vector<tSortable>();

  qzAttributes attributes;
  // Normals get their channel even when the file's are not used, because RecomputeNormals fills it
  // at the end.
  attributes.SetNormalChannels(3);
  attributes.SetPositionChannels(3);
  if (useColors) attributes.SetColorChannels(0, 3);
  if (useTexCoords) attributes.SetTCoordChannels(0, 2);
  const int vertexCount = int(vertexKeys.size());
  auto* vertices = new qzVertexBuffer(attributes, vertexCount);
  const qzPointer<qzVertexBuffer> vertexHolder(vertices);

  const int pointCount = mCoordinates->GetQuantity();
  const Wm4::Vector3<float>* points = mCoordinates->GetData();
  for (int v = 0; v < vertexCount; ++v) {
    const tCornerKey& key = vertexKeys[std::size_t(v)];
    vertices->Position3(v) =
        below(key.coordinate, pointCount) ? points[key.coordinate] : Wm4::Vector3<float>(0, 0, 0);
    vertices->Normal3(v) = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
  }
  std::vector<Wm4::Vector3<float>> means;
  if (useNormals) {
    const int count = mNormals->GetQuantity();
    const Wm4::Vector3<float>* normals = mNormals->GetData();
    const Wm4::Vector3<float> fallback(1.0f, 0.0f, 0.0f);
    if (mNormalPerVertex) {
      for (int v = 0; v < vertexCount; ++v) {
        const std::int64_t index = vertexKeys[std::size_t(v)].normal;
        vertices->Normal3(v) = below(index, count) ? normals[index] : fallback;
      }
    } else {
      // Per-face normals are not part of the keys, so faces share welded vertices and their
      // normals are averaged there.
      applyPerFace(faces, *indices, mNormalIndices, vertexCount, normals, count, fallback, means);
      for (int v = 0; v < vertexCount; ++v) vertices->Normal3(v) = means[std::size_t(v)];
    }
  }
  if (useColors) {
    const int count = mColors->GetQuantity();
    const Wm4::Vector3<float>* colors = mColors->GetData();
    const Wm4::Vector3<float> fallback(0.0f, 0.0f, 0.0f);
    const auto colorOf = [](const Wm4::Vector3<float>& c) { return Wm4::ColorRGB(c[0], c[1], c[2]); };
    if (mColorPerVertex) {
      for (int v = 0; v < vertexCount; ++v) {
        const std::int64_t index = vertexKeys[std::size_t(v)].color;
        vertices->Color3(0, v) = colorOf(below(index, count) ? colors[index] : fallback);
      }
    } else {
      // The array of means is reused; applyPerFace resets it before adding.
      applyPerFace(faces, *indices, mColorIndices, vertexCount, colors, count, fallback, means);
      for (int v = 0; v < vertexCount; ++v) vertices->Color3(0, v) = colorOf(means[std::size_t(v)]);
    }
  }
  if (useTexCoords) {
    const int count = mTexCoords->GetQuantity();
    const Wm4::Vector2<float>* texCoords = mTexCoords->GetData();
    for (int v = 0; v < vertexCount; ++v) {
      const std::int64_t index = vertexKeys[std::size_t(v)].texCoord;
      vertices->TCoord2(0, v) = below(index, count) ? texCoords[index] : Wm4::Vector2<float>(0, 0);
    }
  }
  // Has to follow the per-face averaging, which finds corners by their fan positions.
  clipPolygons(faces, *vertices, *indices, location);
  auto* geometry = new qzGeometry(vertices, indices);
  // Done after clipping, so that the normals come from the final triangles and not from the fans.
  if (!useNormals) qzMeshUtils::RecomputeNormals(*geometry);
  return geometry;
}

} // namespace qz
