#pragma once

#include <qzSystem/qzMutex.h>

#include <cstdint>
#include <unordered_map>

namespace qz {
class qzBaseGeometry;
class qzDynamicLoadingResource;
} // namespace qz

/// The CPU residency of the buffers a simplification pass works on. Meshes
/// may share buffers, so a buffer can be in several batches in flight at
/// once: each holder pins it, the first load makes it resident and only the
/// last unpin frees what the pass loaded, so no worker or save loses data
/// that another batch still reads. Frees of whole sub-trees skip pinned
/// buffers.
///
/// Every residency read, load and free of the pass goes through here under
/// one lock, from the parser, loader, disk writer and scheduler threads.
/// The lock is the only one a caller holds while it is taken. A missing
/// buffer counts as resident and is never pinned.
class qzBufferResidency {
public:
  qzBufferResidency() = default;
  qzBufferResidency(const qzBufferResidency&) = delete;
  qzBufferResidency& operator=(const qzBufferResidency&) = delete;

  /// Bytes the geometry's buffers would take to load: 0 for a resident
  /// buffer, else vertex count x vertex size, and 4 x index count.
  std::uint64_t loadEstimate(const qz::qzBaseGeometry& geometry);
  void pin(const qz::qzBaseGeometry& geometry);
  /// The last unpin of a buffer that the pass loaded frees its CPU copy,
  /// where it can be read again from its source.
  void unpin(const qz::qzBaseGeometry& geometry);
  bool isResident(qz::qzDynamicLoadingResource* buffer);
  /// Makes a pinned buffer resident; the load is remembered so that the
  /// last unpin frees it again.
  void load(qz::qzDynamicLoadingResource* buffer);
  /// Frees the CPU copy of a buffer that nobody pins (force: even where it
  /// cannot be read again).
  void freeUnpinned(qz::qzDynamicLoadingResource* buffer, bool force);
  /// Buffers pinned now; 0 once every batch of a pass is released.
  std::size_t pinnedCount();

private:
  struct tState {
    std::uint32_t mPins = 0;
    bool mLoadedByPass = false;
  };
  void pinLocked(qz::qzDynamicLoadingResource* buffer);
  void unpinLocked(qz::qzDynamicLoadingResource* buffer);

  qz::qzMutex mMutex;
  std::unordered_map<qz::qzDynamicLoadingResource*, tState> mPinned;
};
