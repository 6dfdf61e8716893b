#pragma once

#include <qzGlView/qzGlViewExport.h>

#include <QDialog>

namespace qz {

class qzResizableWidget;

/// A frameless dialog whose whole content is one qzResizableWidget; its
/// object name is "qzResizableDialog". GUI thread only.
class QZGLVIEW_EXPORT qzResizableDialog : public QDialog {
  Q_OBJECT
public:
  explicit qzResizableDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~qzResizableDialog() override;

  QWidget* getCentralWidget() const;
  void setResizableAreas(Qt::DockWidgetAreas areas);
  /// The dialog that drags resize (usually this one).
  void setResizableDialog(QDialog* dialog);

protected:
  qzResizableWidget* mResizableWidget;
};

} // namespace qz
