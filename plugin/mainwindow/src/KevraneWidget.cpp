#include <LumerisPlugin/KevraneWidget.h>

#include <LumerisPlugin/kv3DWidget.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QVBoxLayout>

namespace kv::client {

KevraneWidget::KevraneWidget(kal::qzDMIApplication* application, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mApplication(application), m3DWidget(new kv3DWidget(application, this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m3DWidget);
}

KevraneWidget::~KevraneWidget() = default;

void KevraneWidget::initialize3DWidget(qz::qzEngineInterface* engine) {
  m3DWidget->setEngine(engine);
  m3DWidget->initializeCameraAndNavigation();
}

void KevraneWidget::closeWidget() { close(); }

void KevraneWidget::closeEvent(QCloseEvent* event) {
  mBeingClosed = true;
  QCoreApplication::exit(0);
  event->accept();
}

} // namespace kv::client
