#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzInverseKinematicsLib/qz2SATState.h>

#include <QByteArray>

#include <cstdint>
#include <memory>

namespace kv::client {

class ObjectGroupModel;

/// What a clearance group holds.
enum ClashGroupKind : int {
  /// The visible instances when the computation starts.
  AllInstances = 0,
  /// The ids whose bits are set in the group's bit set.
  InstanceSet = 1,
  InstanceSet2 = 2,
  /// The result of the object group's filter solver.
  ObjectGroup = 3,
  /// Nothing.
  NotSet = 4,
};

/// One instance group of the clearance panel: a kind, what that kind needs
/// (a bit set indexed by geometry-instance id, owned, or an object group,
/// not owned) and `allBut`, which turns the group into the visible
/// instances it does not hold. A plain value of the GUI thread; copyFrom
/// makes the copy the computation thread works on.
struct LUMERISPLUGIN_EXPORT ClashInstanceGroup {
  ObjectGroupModel* objectGroup = nullptr;
  std::unique_ptr<qz2SATState> instances;
  /// The number of variables of `instances` (which does not tell it), 0
  /// without a set; kept by the two operations below.
  std::uint32_t variables = 0;
  int kind = NotSet;
  bool allBut = false;

  /// The object group, the kind and `allBut`; for the bit-set kinds the
  /// bits too, into a set of the source's size (this one's kept when it
  /// has that size). Other kinds leave this group's set as it is.
  void copyFrom(const ClashInstanceGroup& source);
  /// Gives the set `count` variables (kept when it has them) and clears it.
  void resetInstances(std::uint32_t count);
  /// A drop of "application/kevrane.selection3d" (a Qt data stream: a
  /// 32-bit count, then that many 32-bit ids): the set gets `idCount`
  /// variables, cleared, and each id below 0x40000000 and below `idCount`
  /// sets its bit; the kind becomes InstanceSet. Any program may drag this
  /// format: a count past the bytes left refuses the whole drop (false,
  /// the set left clear).
  bool setFromSelection3d(const QByteArray& bytes, std::uint32_t idCount);
};

} // namespace kv::client
