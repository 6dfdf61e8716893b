#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzSystem/qzThread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class qz2SATState;
class qzGenericBVH;
class qzLinearGenericBVHBuilder;

namespace of {
class ofGeometricDbCache;
class ofVisualStateTable;
} // namespace of

namespace kv::client {

/// A hierarchy over the build's geometry instances that the low-definition
/// model does not already cover, one instance per leaf: primitive p is the
/// instance whose id is at position p of the id list. The full hierarchy is
/// built once per build on a Builder thread; a visibility-filtered copy
/// (filterByVisualStates) keeps the instances whose visual state lets them
/// be drawn. Plain value, one thread at a time.
class LUMERISPLUGIN_EXPORT InstancesBVH {
public:
  /// Builds one hierarchy on its own thread, started by the constructor.
  /// The cache and the covered set are read (const) while it runs; the
  /// owner changes neither until isDone. Construction, takeResult and
  /// destruction on the owner's thread.
  class LUMERISPLUGIN_EXPORT Builder : public qz::qzThread {
  public:
    /// `cache` may be null (nothing is built), `covered` may be null
    /// (nothing is covered).
    Builder(const of::ofGeometricDbCache* cache, const qz2SATState* covered);
    /// Joins the thread and deletes a hierarchy that was never taken.
    ~Builder() override;

    bool isDone() const { return mDone.load(std::memory_order_acquire); }
    /// Null until the build is done, then the hierarchy once (the caller
    /// owns it); null again afterwards.
    InstancesBVH* takeResult();

  protected:
    void run() override;

  private:
    const of::ofGeometricDbCache* mCache;
    const qz2SATState* mCovered;
    std::unique_ptr<InstancesBVH> mResult;
    std::atomic<bool> mDone{false};
  };

  InstancesBVH();
  InstancesBVH(const InstancesBVH&) = delete;
  InstancesBVH& operator=(const InstancesBVH&) = delete;
  virtual ~InstancesBVH();

  /// Replaces the hierarchy by one over the instances 1 to the cache's
  /// getMaxGeomId (0 for an invalid cache) whose bit is not set in
  /// `covered`; none without a cache or without a listed instance.
  void build(const of::ofGeometricDbCache* cache, const qz2SATState* covered);
  /// One primitive per listed instance: its cache box, its centre, its
  /// position in the id list; the union box as the total box.
  void fillBuilderFromInstances(qzLinearGenericBVHBuilder& builder, const of::ofGeometricDbCache& cache) const;

  /// Rewrites `destination` as the copy of this hierarchy that keeps the
  /// instances with state 0x02, or with neither 0x01 nor 0x04. Nothing
  /// without a table; without a hierarchy here the destination's goes.
  void filterByVisualStates(InstancesBVH& destination, const of::ofVisualStateTable* visualStates) const;

  const std::vector<std::uint32_t>& getInstanceIds() const { return mInstanceIds; }
  std::vector<std::uint32_t>& editInstanceIds() { return mInstanceIds; }
  /// Null when none was built.
  const qzGenericBVH* getBVH() const { return mBVH.get(); }
  /// Replaces the hierarchy (null: none).
  void setBVH(std::unique_ptr<qzGenericBVH> bvh);

private:
  std::vector<std::uint32_t> mInstanceIds;
  std::unique_ptr<qzGenericBVH> mBVH;
};

} // namespace kv::client
