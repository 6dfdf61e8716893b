#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

namespace qz {

/// The base of the GPU-side objects that a hardware renderer binds to a
/// qzBindable. This library only stores pointers to them.
class QZSCENEGRAPH_EXPORT qzResourceIdentifier {
public:
  ~qzResourceIdentifier() = default;
  qzResourceIdentifier& operator=(const qzResourceIdentifier&) { return *this; }

protected:
  qzResourceIdentifier() = default;
  qzResourceIdentifier(const qzResourceIdentifier&) = default;
};

/// Keeps the process-wide count of live GPU bonds (qzBindable). A plain
/// counter: bonds are made and released on the main thread.
class QZSCENEGRAPH_EXPORT qzLightRenderer {
public:
  qzLightRenderer() = default;
  qzLightRenderer(const qzLightRenderer&) = default;
  virtual ~qzLightRenderer();

  static void AddBond() { ++sNbBonds; }
  static void RemoveBond() { --sNbBonds; }
  static int GetBondCount() { return sNbBonds; }

private:
  static int sNbBonds;
};

} // namespace qz
