#pragma once

#include "KitSession.h"

namespace cadkit {

/// Gives a face read from a file its triangles under the session's
/// settings. The whole body is meshed at once with BRepMesh (so that faces
/// meet along shared edges) the first time one of its faces is asked for,
/// and again when the settings changed since. Normals come from the surface
/// where the triangulation has its parameters, else from the triangles.
/// Single thread.
class FaceTessellator {
public:
  explicit FaceTessellator(KitSession& session) : mSession(session) {}

  /// Fills the face's mesh; a face BRepMesh could not mesh gets none.
  CT_IO_ERROR tessellate(CT_OBJECT_ID face);

private:
  KitSession& mSession;
};

} // namespace cadkit
