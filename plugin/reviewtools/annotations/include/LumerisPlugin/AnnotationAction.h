#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalKernel/kalAction.h>

#include <memory>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

class AnnotationTypeSelector;

/// The toolbar command "annotationAction": opens the annotation type
/// selector, which it owns, at the mouse cursor. Nothing of it is saved in
/// a project. The application is not owned. GUI thread only.
class LUMERISPLUGIN_EXPORT AnnotationAction : public kal::kalAction {
  Q_OBJECT

public:
  explicit AnnotationAction(kal::qzDMIApplication* application);
  ~AnnotationAction() override;

  void reset() override {}
  bool shouldBeSavedInProject() const override { return false; }
  QString stateToString() const override { return QString(); }
  void setStateFromString(const QString&) override {}

  AnnotationTypeSelector* getSelector() const { return mSelector.get(); }

protected slots:
  void onTriggered();

private:
  kal::qzDMIApplication* mApplication;
  std::unique_ptr<AnnotationTypeSelector> mSelector;
};

} // namespace kv::client
