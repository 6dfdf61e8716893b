#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>
#include <LiveGenGraphics/ofVisualStateReceiver.h>
#include <LiveGenGraphics/ofVisualStateTable.h>

#include <qzSystem/qzMutex.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace qz {
class qzGPUTextureBuffer;
}

namespace ofLoader {

/// The mapped states of one scheduling step: one class byte per geometry
/// instance (see PriorityAndStateList), valid until the next `map`.
struct MappedStateRecord {
  const std::uint8_t* mStates = nullptr;
  std::uint32_t mCount = 0;
  /// OR of every class byte.
  std::uint8_t mOr = 0;
  /// Bits that changed in the last mapping, 255 when everything must be
  /// taken as changed.
  std::uint8_t mChanged = 0;
};

/// The scheduler's copy of the visual states, mapped to loading classes.
///
/// Class bits: 64 selected, 32 forced load, 16 and 4 the default passes
/// (4 for transparent ones), 2 excluded (forced unload), 1 only through
/// visiblers that are not opaque, 128 wanted by ghost visiblers.
///
/// Threads: the visual-state table writes the front buffer on the GUI
/// thread (`wantsStateCopy`, `copyStates`); the scheduler resizes and maps.
/// The swap, the copy and the resize run under the list's own lock, the
/// mapping reads the back buffer without it (the GUI thread never writes
/// it).
class LIVEGENGRAPHICS_EXPORT PriorityAndStateList : public of::ofVisualStateReceiver {
public:
  PriorityAndStateList();
  ~PriorityAndStateList() override;
  PriorityAndStateList(const PriorityAndStateList&) = delete;
  PriorityAndStateList& operator=(const PriorityAndStateList&) = delete;

  /// The class byte of every visual-state byte.
  static std::array<std::uint8_t, 256> MakeLookupTable();

  /// Every buffer gets `elements` entries, the mapped ones 0; the next
  /// table update copies whatever changed and the next mapping reports
  /// every bit as changed.
  void resize(std::uint32_t elements);
  /// Bytes of the three buffers.
  std::uint64_t getMemoryConsumption() const;

  bool wantsStateCopy() const override;
  /// Copies the table's bytes when its padded size is that of the front
  /// buffer.
  bool copyStates(const std::uint8_t* states, std::uint64_t paddedSize) override;
  /// True when a copy waits for the next mapping.
  bool hasNewData() const;

  /// Scheduler thread: takes the newest copy over and maps it; without a
  /// new copy nothing is recomputed and the changed bits are 0.
  MappedStateRecord map();

private:
  mutable qz::qzMutex mMutex;
  std::unique_ptr<qz::qzGPUTextureBuffer> mFront;
  std::unique_ptr<qz::qzGPUTextureBuffer> mBack;
  std::vector<std::uint8_t> mMapped;
  std::array<std::uint8_t, 256> mTable;
  std::uint8_t mOrOfAll = 0;
  bool mForcedCopy = true;
  bool mNewData = false;
  bool mForcedChange = true;
};

} // namespace ofLoader
