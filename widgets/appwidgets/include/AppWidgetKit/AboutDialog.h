#pragma once

#include <AppWidgetKit/AppWidgetKitExport.h>

#include <qzGlView/qzResizableDialog.h>
#include <qzGlView/qzResizableWidget.h>

#include <QString>

namespace kal {
class qzDMIApplication;
}

namespace qz {
class qzMovableObject;
}

namespace kv::client {

namespace impl {
struct AboutDialogForm;
}

/// The frameless About box of the hub and the viewer: product, platform,
/// this library's version, the copyright line of the current year and
/// links to the licence manual of the external libraries (beside the
/// program) and to the maker's web site. Failures to open a link show a
/// message box; nothing is logged. The application interface is kept, not
/// owned, and may be null. GUI thread only.
class APPWIDGETKIT_EXPORT AboutDialog : public qz::qzResizableDialog {
  Q_OBJECT
public:
  /// The maker's web site that the link button opens.
  static const char* const kMakerAddress;

  explicit AboutDialog(kal::qzDMIApplication* application = nullptr, QWidget* parent = nullptr,
                       Qt::WindowFlags flags = Qt::WindowFlags());
  ~AboutDialog() override;

  /// Fills the texts that depend on the running system, once.
  virtual void initializeWidget();

  /// The licence manual, in the program's folder.
  static QString GetThirdPartyManualPath();

protected slots:
  void on_closeButton_clicked();
  void on_thirdPartyButton_clicked();
  void on_quorzelButton_clicked();

private:
  impl::AboutDialogForm* mUi;
  qz::qzMovableObject* mMovableObject;
  bool mInitialized = false;
  kal::qzDMIApplication* mApplication;
};

} // namespace kv::client
