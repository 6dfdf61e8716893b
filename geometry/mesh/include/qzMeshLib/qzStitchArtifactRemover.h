#pragma once

#include <qzMeshLib/qzMeshLibExport.h>

namespace qz {
class qzTriMesh;
} // namespace qz

/// Finds the texture seams of a triangle mesh (pairs of triangle edges on
/// the same positions in space but on different vertices, across which the
/// texture may jump) and saves a diagnostic picture of the mesh's texture
/// layout: triangle edges green, the two edges of each seam red and blue,
/// vertices that share their position with an earlier one white.
///
/// The mesh is not owned and must outlive the object; it is never changed.
/// One thread at a time per object. The picture is a PNG file of a fixed
/// name in a private folder made once per process under $TMPDIR (its path
/// is logged at DEBUG); progress lines go to standard output.
class QZMESHLIB_EXPORT qzStitchArtifactRemover {
public:
  explicit qzStitchArtifactRemover(const qz::qzTriMesh& mesh);
  ~qzStitchArtifactRemover();
  qzStitchArtifactRemover(const qzStitchArtifactRemover&) = delete;
  qzStitchArtifactRemover& operator=(const qzStitchArtifactRemover&) = delete;

  /// Finds the seams (once: the list is kept while it is not empty) and
  /// writes the picture. A mesh whose buffers are missing or hold an index
  /// outside the vertices gets one line on standard output and no picture.
  /// A failed save is left to the image manager's own reporting.
  void removeArtifacts();

private:
  struct tRemoverState;
  tRemoverState* mState;
};
