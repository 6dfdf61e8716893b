#pragma once

#include <qzFBX/qzFBXExport.h>

#include <qzSystem/qzThread.h>

class qzFbxPeripheral;

namespace qz {

/// The thread of an out-of-core store that writes its queued blocks to
/// their files. Owned and started by the store; it runs until the store
/// stops it, and its destructor waits for it.
class QZFBX_EXPORT qzFBXThreadSaver : public qzThread {
public:
  explicit qzFBXThreadSaver(qzFbxPeripheral* store) : mStore(store) {}
  ~qzFBXThreadSaver() override;

protected:
  void run() override;

private:
  qzFbxPeripheral* mStore;
};

} // namespace qz
