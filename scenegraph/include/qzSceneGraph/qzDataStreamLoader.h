#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

namespace qz {

class qzProgressNotifierInterface;

/// A helper that a caller registers with a stream for one type
/// (qzBaseStream::registerStreamLoader) to do work of its own while a stream
/// loads: the stream calls objectLoaded after every loaded object, waitForEnd
/// at the end of a load and cancel when a load fails. The stream does not own
/// it. A loader may run threads of its own; the stream calls it only from the
/// loading thread.
class QZSCENEGRAPH_EXPORT qzDataStreamLoader {
public:
  virtual ~qzDataStreamLoader();

  /// Not called by the stream; for the loader's owner.
  virtual bool prepare() = 0;
  /// False makes a device load fail.
  virtual bool objectLoaded() = 0;
  /// Waits for the loader's own work; false makes the load fail.
  virtual bool waitForEnd(qzProgressNotifierInterface* notifier) = 0;
  virtual void cancel() = 0;

protected:
  qzDataStreamLoader() = default;
};

} // namespace qz
