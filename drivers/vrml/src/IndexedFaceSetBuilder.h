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
/// geometry. Faces end at each -1 of the coordinate index list; triangles
/// and quadrilaterals are kept (a quadrilateral as two triangles), larger
/// faces are reported and dropped but keep their face number. Colours,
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

  /// One face record: its corner count (past 4 for a discarded face), its
  /// first four corners and where it starts in the coordinate index list.
  struct tFace {
    int count = 0;
    std::int32_t corners[4] = {0, 0, 0, 0};
    std::size_t start = 0;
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
  /// faces give no triangle.
  qzGeometry* buildGeometry(const std::vector<tFace>& faces, bool useNormals, bool useColors,
                            bool useTexCoords, int triangles) const;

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
  bool mNormalPerVertex = true;

private:
  void expandCorners(const std::vector<tFace>& faces, std::vector<tKeyedCorner>& keys,
                     bool useNormals, bool useColors, bool useTexCoords) const;
  bool checkAttribute(const std::vector<tFace>& faces, std::int64_t largest, int count,
                      const tIndices* indices, bool perVertex) const;
  /// Sums the attribute of each face over its vertices and takes the mean.
  void applyPerFace(const std::vector<tFace>& faces, const qzIndexBuffer& indices,
                    const tIndices* faceIndices, int vertexCount,
                    const Wm4::Vector3<float>* values, int count,
                    const Wm4::Vector3<float>& fallback,
                    std::vector<Wm4::Vector3<float>>& means) const;
};

} // namespace qz
