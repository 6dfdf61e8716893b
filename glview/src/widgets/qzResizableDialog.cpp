/*
 * Wraps a qzResizableWidget in a frameless dialog so that the edges can be dragged; callers put
 * their content into the central widget, and the other calls are passed on.
 */
#include <qzGlView/qzResizableDialog.h>
#include <qzGlView/qzResizableWidget.h>

#include <QVBoxLayout>

namespace qz {

qzResizableDialog::qzResizableDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::FramelessWindowHint), mResizableWidget(new qzResizableWidget(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(mResizableWidget);
  setObjectName(QStringLiteral("qzResizableDialog"));
}

qzResizableDialog::~qzResizableDialog() {
  // Deleted ahead of the other children; the cleared pointer makes the methods below return null
  // or do nothing.
  delete mResizableWidget;
  mResizableWidget = nullptr;
}

QWidget* qzResizableDialog::getCentralWidget() const {
  return mResizableWidget ? mResizableWidget->getCentralWidget() : nullptr;
}

void qzResizableDialog::setResizableAreas(Qt::DockWidgetAreas areas) {
  if (mResizableWidget) mResizableWidget->setResizableAreas(areas);
}

void qzResizableDialog::setResizableDialog(QDialog* dialog) {
  if (mResizableWidget) mResizableWidget->setResizableWidget(dialog);
}

} // namespace qz
