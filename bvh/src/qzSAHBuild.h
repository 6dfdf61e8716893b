#pragma once

#include <qzCommonAddOns/qzDefaultSAH.h>
#include <qzCommonAddOns/qzGNode.h>
#include <qzCommonAddOns/qzGenericBVH.h>
#include <qzCommonAddOns/qzGenericBVHBuilder.h>
#include <qzCommonAddOns/qzSAHFunctionoid.h>

#include <cstdint>
#include <vector>

namespace qz {
class ConcurrentPool;
} // namespace qz

namespace qzBVHDetail {

/// The surface-area build of qzGenericBVHBuilder over items[0 .. n - 1]
/// (primitive indices into boxes), rooted in sceneBox: items is permuted
/// so that every leaf's primitives are contiguous, nodes receives the node
/// array (node 0 the root; its length the nodes in use rounded up to a
/// multiple of 1024, the rest fresh nodes) and the result is the number of
/// nodes in use. cost null means qzDefaultSAH's cost, evaluated inline.
/// With a pool, large builds split their top levels chunk by chunk and
/// build the subtrees below on its workers; the hierarchy is the same with
/// any pool or none. A split whose children would be numbered beyond
/// maxNodeIndex leaves its node a leaf: the builder passes the node
/// format's bound (right-child indices below 2^28), tests small ones.
std::uint32_t buildSurfaceAreaHierarchy(const std::vector<qzBBox>& boxes, std::vector<std::uint32_t>& items,
                                        std::uint32_t n, const qzBBox& sceneBox, const qzSAHFunctionoid* cost,
                                        qz::ConcurrentPool* pool, std::vector<qzGNode>& nodes,
                                        std::uint32_t maxNodeIndex = qzGNode::sRightMask);

} // namespace qzBVHDetail
