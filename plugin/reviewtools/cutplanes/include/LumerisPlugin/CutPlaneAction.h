#pragma once

#include <LumerisPlugin/CutPlaneEnvironment.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalKernel/kalAction.h>

#include <QMetaObject>
#include <QPointer>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

class CutPlaneModel;

/// The toolbar command "cutplaneaction": cuts with the consultation cut
/// plane, fitted to what is visible, and opens the cut plane editor on it;
/// a second trigger closes the editor, which stops the cut. With the
/// plane's "keepActive" set, every trigger only opens the editor. The icon
/// follows whether the plane cuts.
///
/// The consultation cut plane is held guarded and looked up again after
/// each session loading and when triggered without one. Owned by the
/// action manager; the application is not owned. GUI thread only.
class LUMERISPLUGIN_EXPORT CutPlaneAction : public kal::kalAction {
  Q_OBJECT

public:
  explicit CutPlaneAction(kal::qzDMIApplication* application);
  CutPlaneAction(kal::qzDMIApplication* application, const CutPlaneEnvironment& environment);
  ~CutPlaneAction() override;

  /// Null while the session holds no consultation cut plane.
  CutPlaneModel* getConsultationCutPlane() const;

public slots:
  void onTriggered();
  void onCutPlaneCuttingChanged(bool pIsCutting);

private:
  /// Looks the consultation cut plane up and follows its cutting flag.
  void bindConsultationCutPlane();

  kal::qzDMIApplication* mApplication;
  CutPlaneEnvironment mEnvironment;
  QPointer<CutPlaneModel> mConsultationCutPlane;
  QMetaObject::Connection mCuttingConnection;
  QMetaObject::Connection mLoadingConnection;
};

} // namespace kv::client
