#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <cstdint>
#include <vector>

namespace kal {
class qzDMIApplication;
}
namespace of {
class ofVisualStateTable;
}
namespace kv {
class tGIIDVector;
}

namespace kv::client {

/// Writes the state byte of geometry instances in the visual-state table:
/// 0x01 hidden (always with 0x08, hidden for streaming), 0x02 selected,
/// 0x04 ghost, 0x10 needed by the screenshot tile, 0x20 default material,
/// 0x80 not cut. Only the streamed-build ids of a list (its first source)
/// are table entries.
///
/// Neither the table nor the application is owned; both outlive the
/// updater. GUI thread only.
class LUMERISPLUGIN_EXPORT VisualStateUpdater {
public:
  /// What `updateState` does to the visibility bits 0x01, 0x04, 0x08.
  enum Visibility : int { KeepVisibility = 0, Hidden = 1, Ghost = 2, AddGhost = 3, Visible = 4 };
  /// What it does to the default-material bit 0x20.
  enum MaterialMode : int { KeepMaterial = 0, DefaultMaterial = 1, TableMaterial = 2 };
  /// What it does to the not-cut bit 0x80.
  enum CutMode : int { KeepCut = 0, Cut = 1, NotCut = 2 };

  VisualStateUpdater(of::ofVisualStateTable* table, kal::qzDMIApplication* application);
  virtual ~VisualStateUpdater();
  VisualStateUpdater(const VisualStateUpdater&) = delete;
  VisualStateUpdater& operator=(const VisualStateUpdater&) = delete;

  /// The three modes folded into one mask and value, written in one call.
  /// Values outside the enumerations leave their bits alone.
  void updateState(const kv::tGIIDVector& ids, int visibility, int material, int cut);
  /// The mask and value `updateState` writes for these modes.
  static void stateBits(int visibility, int material, int cut, std::uint8_t& mask, std::uint8_t& value);
  /// Sets 0x02; mode 1 also clears 0x80, mode 2 also sets it, any other
  /// mode leaves it.
  void setSelectedState(const kv::tGIIDVector& ids, int mode);
  void setGhostForAll(bool ghost);
  void hideAll();
  void showAll();
  /// Every byte loses 0x01, 0x02, 0x04, 0x08, 0x80 and gets 0x20; 0x10 and
  /// 0x40 are kept.
  void resetAllStates();
  void resetOcclusionState();
  void setOcclusionState(std::uint32_t id, bool needed);

  of::ofVisualStateTable* getTable() const { return mTable; }

private:
  of::ofVisualStateTable* mTable = nullptr;
  kal::qzDMIApplication* mApplication = nullptr;
  std::vector<std::uint32_t> mSingleId;
};

} // namespace kv::client
