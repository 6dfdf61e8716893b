#pragma once

#include <qzRendering/qzHBZ_AABB.h>
#include <qzRendering/qzRenderingExport.h>

namespace qz {

class qzSpatial;

/// The box of one renderable or level-of-detail node; it follows its owner
/// (not owned here) when the owner reports a change (dirty bits 0x443).
class QZRENDERING_EXPORT qzHBZ_AABB_Core : public qzHBZ_AABB {
public:
  qzHBZ_AABB_Core() = default;
  qzHBZ_AABB_Core(const qzHBZ_AABB_Core&) = default;
  qzHBZ_AABB_Core& operator=(const qzHBZ_AABB_Core&) = default;
  ~qzHBZ_AABB_Core() override;

  /// True, with the box refreshed, when the owner changed (dirty bits
  /// 0x443); true once, too, after setOwner refilled the box.
  bool hasMoved() override;
  /// Sets the box from the spatial's world bound and makes it the owner.
  void setOwner(qzSpatial* owner);
  qzSpatial* getOwner() const { return mOwner; }

private:
  qzSpatial* mOwner = nullptr;
  // A box handed to another owner by a collection holds new data even
  // though that owner did not change: its point must be written again.
  bool mRefilled = false;
};

} // namespace qz
