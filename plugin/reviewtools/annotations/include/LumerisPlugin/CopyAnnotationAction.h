#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalKernel/kalAction.h>

#include <memory>

class QMimeData;

namespace kal {
class qzDMIApplication;
}

namespace qz {
class qzAnnotationRendererInterface;
}

namespace kv::client {

class AnnotationViewManager;

/// "CopyAnnotationAction": puts the annotations selected in the 3D view on
/// the clipboard, each as one annotation view in world coordinates holding
/// that annotation alone, in three forms: JSON under
/// "application/x-com.3davavi:annotationview" (members "views" and
/// "rasters", the pictures' bytes in Base64 under ids computed from their
/// content), a plain-text summary, and the first picture when there is one.
/// The application is not owned. GUI thread only.
class LUMERISPLUGIN_EXPORT CopyAnnotationAction : public kal::kalAction {
  Q_OBJECT

public:
  static const char* const cMimeType;

  explicit CopyAnnotationAction(kal::qzDMIApplication* application);
  ~CopyAnnotationAction() override;

  /// The clipboard's three forms of the annotations that `manager` has
  /// selected, as `renderer` shows them; null when none is selected. A
  /// picture too large to decode safely is left out (see
  /// AnnotationViewManager::DecodeRaster).
  static std::unique_ptr<QMimeData> MakeMimeData(const AnnotationViewManager& manager,
                                                 const qz::qzAnnotationRendererInterface& renderer);

protected slots:
  /// Nothing without a selected annotation: the clipboard stays as it is.
  void onTriggered();

private:
  kal::qzDMIApplication* mApplication;
};

} // namespace kv::client
