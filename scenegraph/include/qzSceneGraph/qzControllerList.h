#pragma once

#include <qzSceneGraph/qzPointer.h>

#include <memory>
#include <vector>

namespace qz {

class qzController;
class qzSpatial;

/// The controller list that nodes and geometry keep: a vector of counted
/// controllers made on first need, and the seven controller operations of
/// qzObject over it. Owned by its spatial; used by the scene's thread.
/// Internal to the library (not exported): it is public only because the
/// spatials' headers hold one.
class qzControllerList {
public:
  qzControllerList();
  ~qzControllerList();
  qzControllerList(const qzControllerList&) = delete;
  qzControllerList& operator=(const qzControllerList&) = delete;

  /// 0 when the vector does not exist.
  int quantity() const { return mControllers ? int(mControllers->size()) : 0; }
  /// Null out of range or without a vector.
  qzController* get(int index) const;
  /// Makes the vector; shrinking releases, growing appends null entries.
  void setQuantity(int quantity);
  /// False without a vector or out of range.
  bool set(int index, qzController* controller);
  /// False for null or when the owner is itself a controller; true without
  /// change when attached already; otherwise binds it to the owner, appends
  /// it and raises 0x100 on the owner and its ancestors.
  bool attach(qzSpatial& owner, qzController* controller);
  /// Unbinds and removes it, keeping the others' order; false when absent.
  bool detach(qzController* controller);
  /// Unbinds and releases all; the (empty) vector stays.
  void detachAll();
  /// detachAll, then the vector goes too.
  void reset();

private:
  std::unique_ptr<std::vector<qzPointer<qzController>>> mControllers;
};

} // namespace qz
