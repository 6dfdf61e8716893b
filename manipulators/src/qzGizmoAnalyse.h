#pragma once

namespace qz {

class qz2DPrimitivesPass;
class qzSpatial;

/// The 2D primitives pass's analyse step for gizmos: empties the pass's
/// geometry batch and lets every gizmo node under root add what it generates.
void collectGizmoGeometries(qz2DPrimitivesPass* pass, qzSpatial* root);

} // namespace qz
