#include <LumerisPlugin/OverlayWidget.h>

#include <LumerisPlugin/AnnotationViewManager.h>

#include <Drawing/DrawingController.h>

#include <QLabel>
#include <QWidget>

namespace kv::client {

OverlayWidget::OverlayWidget(QWidget* view, QObject* parent) : QObject(parent) {
  mDisconnectedFrame = new QLabel(tr("CONNECTION LOST"), view);
  mDisconnectedFrame->setObjectName(QStringLiteral("disconnectedFrame"));
  mDisconnectedFrame->setAlignment(Qt::AlignCenter);
  mDisconnectedFrame->setStyleSheet(QStringLiteral("background-color: rgba(200, 0, 0, 160); color: white;"));
  mDisconnectedFrame->hide();
}

OverlayWidget::~OverlayWidget() { delete mDisconnectedFrame.data(); }

void OverlayWidget::initializeEditor2D(drawing::controller::DrawingController* editor,
                                       AnnotationViewManager* annotations) {
  mEditor2D = editor;
  if (editor) {
    editor->setEditable(false);
    editor->setVisible(false, true);
  }
  if (annotations)
    connect(annotations, &AnnotationViewManager::hiddenAnnotationChanged, this, &OverlayWidget::onLockHiddenChanged,
            Qt::UniqueConnection);
}

drawing::controller::DrawingController* OverlayWidget::getEditor2D() const { return mEditor2D; }

void OverlayWidget::setDisconnected(bool disconnected) {
  mDisconnected = disconnected;
  if (!mDisconnectedFrame) return;
  if (disconnected) {
    if (QWidget* view = mDisconnectedFrame->parentWidget()) mDisconnectedFrame->setGeometry(view->rect());
    mDisconnectedFrame->raise();
  }
  mDisconnectedFrame->setVisible(disconnected);
}

void OverlayWidget::onLockHiddenChanged() { emit lockHiddenChanged(); }

} // namespace kv::client
