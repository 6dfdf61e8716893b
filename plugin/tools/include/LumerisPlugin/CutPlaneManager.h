#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QObject>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

/// The cut planes of the review: the planes the cut-plane tool edits and the
/// display applies. Owned by the plug-in; the application is not owned. GUI
/// thread.
class LUMERISPLUGIN_EXPORT CutPlaneManager : public QObject {
  Q_OBJECT

public:
  explicit CutPlaneManager(kal::qzDMIApplication* application);
  ~CutPlaneManager() override;

  kal::qzDMIApplication* getApplication() const { return mApplication; }

private:
  kal::qzDMIApplication* mApplication;
};

} // namespace kv::client
