#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <functional>

namespace qz {

class qzSpatial;

/// A copy of the tree below root: every spatial is cloned (Clone), adjust
/// is called on each clone with its source (drivers make a geometry's copy
/// share the source's buffers there), and the copies of a node's children
/// take their slots in the node's copy, index for index. A null child is
/// left as the node's clone has it; a child that cannot be cloned leaves
/// its slot empty. The copy is new and unreferenced; null when root is
/// null or cannot be cloned.
///
/// Copies are made top down and put into their slots bottom up, so that a
/// copy joins its parent's copy before that one has a parent of its own:
/// the marking of ancestors on each attach stops at once, and a deep tree
/// copies in linear time, on a stack of the function's own. Caller's thread.
QZSCENEGRAPH_EXPORT qzSpatial* CopySpatialTree(qzSpatial* root,
                                               const std::function<void(qzSpatial& copy, qzSpatial& source)>& adjust);

} // namespace qz
