#pragma once

#include "tVrmlValue.h"

#include <qzSceneGraph/qzTSharedArray.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

class qzGeometry;
class qzIndexBuffer;
class qzVertexBuffer;

/// Turns the fields of one indexed face set into one welded triangle
/// geometry. Faces end at each -1 of the coordinate index list and at its
/// end; a face of k corners becomes k - 2 triangles, first as the fan from
/// its first corner (a quadrilateral 0 1 2, 0 2 3). A face of more than four
/// corners is then cut by qzMeshUtils::TriangulatePolygon unless the set is
/// `convex`; a face that routine keeps as its fan (too many corners, or a
/// coordinate that is not finite or too large) is reported. A face of more
/// than four corners that all lie on one line (or coincide) is reported and
/// dropped but keeps its face number, as does a face of fewer than three
/// (silently); triangles and quadrilaterals are kept as they are. Colours,
/// normals and texture coordinates are used only when their arrays and
/// index lists fit the faces; normals that cannot be used are computed.
/// Corners with the same (coordinate, normal, texture coordinate, colour)
/// become one vertex, numbered in the order of those keys.
///
/// The members point into the parse elements of the node being built and
/// own nothing.
class IndexedFaceSetBuilder {
public:
  using tIndices = std::vector<std::int64_t>;

  /// One face record: its corner count, where it starts in the coordinate
  /// index list, the triangles it gives (0 for a dropped face) and whether
  /// its fan is to be replaced by ear clipping.
  struct tFace {
    int count = 0;
    std::size_t start = 0;
    int triangles = 0;
    bool clip = false;
  };

  /// One key per triangle corner; -1 for what is not taken from the file.
  struct tCornerKey {
    std::int64_t coordinate;
    std::int64_t normal;
    std::int64_t texCoord;
    std::int64_t color;
  };

  /// A key with the index-buffer entry of its corner.
  struct tKeyedCorner {
    tCornerKey key;
    std::uint32_t corner;
  };

  virtual ~IndexedFaceSetBuilder();

  /// False when there are no coordinates or coordinate indices, an index
  /// below -1 or past the points, or no index at all.
  bool buildFaces(std::vector<tFace>& faces, int& triangles, std::int64_t& largest,
                  const tVrmlLocation& location);
  bool checkNormals(const std::vector<tFace>& faces, std::int64_t largest) const;
  bool checkColors(const std::vector<tFace>& faces, std::int64_t largest) const;
  bool checkTexCoords(std::int64_t largest) const;
  /// A new geometry (the caller takes the first reference); null when the
  /// faces give no triangle. Faces kept as fans are reported at `location`.
  qzGeometry* buildGeometry(const std::vector<tFace>& faces, bool useNormals, bool useColors,
                            bool useTexCoords, int triangles, const tVrmlLocation& location);

protected:
  IndexedFaceSetBuilder() = default;

  virtual void report(int kind, int line, const std::string& text) = 0;
  void resetFields();

  const qzTSharedArray<Wm4::Vector3<float>>* mColors = nullptr;
  const qzTSharedArray<Wm4::Vector3<float>>* mCoordinates = nullptr;
  const qzTSharedArray<Wm4::Vector3<float>>* mNormals = nullptr;
  const qzTSharedArray<Wm4::Vector2<float>>* mTexCoords = nullptr;
  const tIndices* mColorIndices = nullptr;
  const tIndices* mCoordIndices = nullptr;
  const tIndices* mNormalIndices = nullptr;
  const tIndices* mTexCoordIndices = nullptr;
  bool mColorPerVertex = true;
  bool mConvex = true;
  bool mNormalPerVertex = true;

private:
  /// Sets the triangles of a face of more than four corners and whether it
  /// is clipped; reports a dropped face and a face left as a fan.
  void classifyPolygon(tFace& face, const tVrmlLocation& location);
  void expandCorners(const std::vector<tFace>& faces, std::vector<tKeyedCorner>& keys,
                     bool useNormals, bool useColors, bool useTexCoords) const;
  bool checkAttribute(const std::vector<tFace>& faces, std::int64_t largest, int count,
                      const tIndices* indices, bool perVertex) const;
  /// Replaces the fan of each face marked for clipping by its ear clipping;
  /// reports those that stay fans.
  void clipPolygons(const std::vector<tFace>& faces, const qzVertexBuffer& vertices,
                    qzIndexBuffer& indices, const tVrmlLocation& location);
  /// "between lines A and B (N corners)" for a face's messages.
  static std::string where(const tVrmlLocation& location, int corners);
  /// Sums the attribute of each face over its vertices and takes the mean.
  void applyPerFace(const std::vector<tFace>& faces, const qzIndexBuffer& indices,
                    const tIndices* faceIndices, int vertexCount,
                    const Wm4::Vector3<float>* values, int count,
                    const Wm4::Vector3<float>& fallback,
                    std::vector<Wm4::Vector3<float>>& means) const;
};

} // namespace qz
