#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

namespace qz {

class qzResourceIdentifier;

/// The mix-in through which a scene object (buffer, light, texture id) is
/// bound to the GPU object a hardware renderer made for it. The renderer calls
/// `onLoad` with its release function and identifier when it uploads the
/// object (the first bond wins); the object calls `release` when its GPU copy
/// is to go (at the latest in its destructor), and the release function calls
/// `onRelease`. Bonds are counted in qzLightRenderer. Main thread.
///
/// The GPU copy belongs to the object it was made for: a copy starts unbound
/// (the renderer uploads it on its own), and assignment keeps the target's own
/// bond, so no GPU copy is released twice or left without an owner.
class QZSCENEGRAPH_EXPORT qzBindable {
public:
  using tReleaseFunction = void (*)(qzBindable* object);

  qzBindable() = default;
  qzBindable(const qzBindable&) {}
  qzBindable& operator=(const qzBindable&) { return *this; }
  virtual ~qzBindable();

  /// Null when unbound; not owned.
  virtual qzResourceIdentifier* getIdentifier() const { return mIdentifier; }
  /// Calls the release function, when one is set.
  virtual void release();
  /// Binds and counts a bond, unless already bound.
  virtual void onLoad(tReleaseFunction release, qzResourceIdentifier* identifier);
  /// Unbinds and counts a bond less, when `identifier` is the bound one.
  virtual void onRelease(qzResourceIdentifier* identifier);

private:
  tReleaseFunction mRelease = nullptr;
  qzResourceIdentifier* mIdentifier = nullptr;
};

} // namespace qz
