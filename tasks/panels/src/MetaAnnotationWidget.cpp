#include <LumerisTasks/MetaAnnotationWidget.h>

#include <LumerisTasks/AnnotationTaskWidget.h>
#include <LumerisTasks/MetaAnnotationCustomizer.h>
#include <LumerisTasks/MetaAnnotationItemWidget.h>
#include <LumerisTasks/MetaAnnotationModel.h>

#include <LumerisWidgets/ContentContainerInterface.h>

#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <TaskCore/AnnotationModel.h>
#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContentListActions.h>
#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/PasteContentSimpleTranslator.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>

#include <LumerisTasks/RetrieveAnnotationRasters.h>

#include <JsonKit/Json2Variant.h>
#include <JsonQtKit/QtVariantConversion.h>
#include <TaskCore/PrivateContainer.h>
#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

#include "TaskLog.h"
#include "ui_MetaAnnotationWidget.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include <list>

namespace kv::client {

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("", text); }

std::list<std::size_t> AllViews(const AnnotationModel& annotation) {
  std::list<std::size_t> indices;
  for (std::size_t i = 0; i < annotation.getAnnotationCount(); ++i) indices.push_back(i);
  return indices;
}

bool IsZero(const Wm4::Vector3<float>& v) { return v[0] == 0.f && v[1] == 0.f && v[2] == 0.f; }

} // namespace

QWidget* MetaAnnotationWidget::WidgetFactory(ServicesInterface* services, void*) {
  return new MetaAnnotationWidget(services);
}

MetaAnnotationWidget::MetaAnnotationWidget(ServicesInterface* services, QWidget* parent,
                                           Qt::WindowFlags flags)
    : QWidget(parent, flags), mUi(std::make_unique<Ui::MetaAnnotationWidget>()),
      mServices(services) {
  mUi->setupUi(this);
  mFallbackFrame.mLocation = Wm4::Vector3<float>(0.f, 0.f, 0.f);
  mFallbackFrame.mRotation = Wm4::Quaternion<float>(0.f, 0.f, 0.f, 0.f);
  mScaleTimer.setSingleShot(true);
  mScaleTimer.setInterval(0);
  connect(&mScaleTimer, &QTimer::timeout, this, &MetaAnnotationWidget::onScaleTimeout);
  mUi->extraFrame->hide();
  mUi->mFrameFontSize->hide();
  hide();
}

MetaAnnotationWidget::~MetaAnnotationWidget() { clearItems(); }

void MetaAnnotationWidget::setCustomizer(MetaAnnotationCustomizer* customizer,
                                         AnnotationTaskWidget* panel) {
  mCustomizer = customizer;
  mPanel = panel;
}

void MetaAnnotationWidget::setContentContainerInterface(ContentContainerInterface* container) {
  mContainer = container;
}

void MetaAnnotationWidget::onWidgetReturnedToBuilder() { setContentContainerInterface(nullptr); }

kv::asset::Container* MetaAnnotationWidget::editTaskContainer() const {
  return mSession ? mSession->getContainer(mContainerId) : nullptr;
}

MetaAnnotationModel* MetaAnnotationWidget::editMetaAnnotationModel() const {
  kv::asset::Container* container = editTaskContainer();
  return container && !mModelId.isEmpty() ? container->getContent<MetaAnnotationModel>(mModelId)
                                          : nullptr;
}

AnnotationModel* MetaAnnotationWidget::editAnnotationModel() const {
  const MetaAnnotationModel* model = editMetaAnnotationModel();
  if (!model || model->getAnnotationId().isEmpty()) return nullptr;
  return editTaskContainer()->getContent<AnnotationModel>(model->getAnnotationId());
}

void MetaAnnotationWidget::setMetaAnnotationModelId(kv::asset::Session* session,
                                                    const QByteArray& containerId,
                                                    const QByteArray& modelId) {
  if (session == mSession && containerId == mContainerId && modelId == mModelId) return;
  if (MetaAnnotationModel* model = editMetaAnnotationModel()) {
    if (AnnotationModel* annotation = editAnnotationModel()) {
      annotation->setDisplayIn3D(false);
      disconnect(annotation, &AnnotationModel::annotationSelectionChanged, this,
                 &MetaAnnotationWidget::onAnnotationModelSelectedChanged);
    }
    disconnect(model, nullptr, this, nullptr);
  }
  mSession = session;
  mContainerId = containerId;
  mModelId = modelId;
  if (MetaAnnotationModel* model = editMetaAnnotationModel()) {
    connect(model, &MetaAnnotationModel::selectedChanged, this,
            &MetaAnnotationWidget::onSelectedChanged);
    connect(model, &MetaAnnotationModel::jsonContentChanged, this, &MetaAnnotationWidget::fillUi);
    if (AnnotationModel* annotation = editAnnotationModel()) {
      annotation->setDisplayIn3D(true);
      connect(annotation, &AnnotationModel::annotationSelectionChanged, this,
              &MetaAnnotationWidget::onAnnotationModelSelectedChanged);
    }
  }
  fillUi();
  onSelectedChanged();
}

bool MetaAnnotationWidget::readInformations(QString& title, QList<QVariant>& informations) const {
  const MetaAnnotationModel* model = editMetaAnnotationModel();
  if (!mCustomizer || !model) return false;
  mCustomizer->getInformations(model->getType(), model->getJsonContent(),
                               model->getAnnotation3DJsonContent(editTaskContainer()), title,
                               informations);
  return true;
}

void MetaAnnotationWidget::fillUi() {
  QString title;
  QList<QVariant> informations;
  readInformations(title, informations);
  mUi->metaAnnotationTitle->setText(title);
  mUi->metaAnnotationTitle->setVisible(!title.isEmpty());
  mUi->emptyTitle->setVisible(title.isEmpty());
  clearItems();
  for (const QVariant& entry : informations) {
    const QVariantMap information = entry.toMap();
    auto* row = new MetaAnnotationItemWidget(this);
    row->setData(information.value(QStringLiteral("key")).toString(),
                 information.value(QStringLiteral("value")).toString());
    mUi->verticalLayout_2->addWidget(row);
    mRows.push_back(row);
  }
}

void MetaAnnotationWidget::clearItems() {
  for (MetaAnnotationItemWidget* row : mRows) delete row;
  mRows.clear();
}

void MetaAnnotationWidget::onSelectedChanged() {
  const bool selected = isSelected();
  if (AnnotationModel* annotation = editAnnotationModel())
    annotation->setAnnotationSelected(AllViews(*annotation), selected, false);
  mUi->extraFrame->setVisible(selected);
  mUi->mFrameFontSize->setVisible(selected);
  mUi->extraFrame->setStyleSheet(selected ? QStringLiteral("border-left:6px solid #4B6896;")
                                          : QStringLiteral("border-left:6px solid transparent;"));
  mUi->headerFrame->setStyleSheet(selected ? QStringLiteral("background-color:#4B6896;")
                                           : QStringLiteral("background-color:transparent;"));
}

void MetaAnnotationWidget::onAnnotationModelSelectedChanged() {
  MetaAnnotationModel* model = editMetaAnnotationModel();
  AnnotationModel* annotation = editAnnotationModel();
  if (model && annotation) model->setSelected(annotation->isAnnotationSelected(0));
}

bool MetaAnnotationWidget::isSelected() const {
  const MetaAnnotationModel* model = editMetaAnnotationModel();
  return model && model->isSelected();
}

QString MetaAnnotationWidget::getAnnotationType() const {
  const MetaAnnotationModel* model = editMetaAnnotationModel();
  return model ? model->getType() : QString();
}

qzCameraFrame MetaAnnotationWidget::getMetaAnnotationModelCameraFrame() const {
  const MetaAnnotationModel* model = editMetaAnnotationModel();
  return model ? model->getCameraFrame() : mFallbackFrame;
}

bool MetaAnnotationWidget::hasCameraFrame() const {
  const MetaAnnotationModel* model = editMetaAnnotationModel();
  if (!model) return false;
  const qzCameraFrame& frame = model->getCameraFrame();
  const Wm4::Quaternion<float>& q = frame.mRotation;
  const bool zeroRotation = q[0] == 0.f && q[1] == 0.f && q[2] == 0.f && q[3] == 0.f;
  return !IsZero(frame.mLocation) && !zeroRotation;
}

void MetaAnnotationWidget::setAnnotationVisible(bool visible) {
  setVisible(visible);
  if (AnnotationModel* annotation = editAnnotationModel()) annotation->setDisplayIn3D(visible);
}

bool MetaAnnotationWidget::fullTextSearch(const QString& text) const {
  QString title;
  QList<QVariant> informations;
  if (!readInformations(title, informations)) return false;
  if (title.contains(text, Qt::CaseInsensitive)) return true;
  for (const QVariant& entry : informations) {
    const QVariantMap information = entry.toMap();
    if (information.value(QStringLiteral("key")).toString().contains(text, Qt::CaseInsensitive))
      return true;
    const QVariant value = information.value(QStringLiteral("value"));
    if (value.userType() == QMetaType::QString &&
        value.toString().contains(text, Qt::CaseInsensitive))
      return true;
  }
  return false;
}

void MetaAnnotationWidget::setMetaAnnnotationData(const QString& type,
                                                  const QMap<QString, QVariant>& data,
                                                  const QMap<QString, QVariant>& view3D,
                                                  const qzCameraFrame& frame) {
  MetaAnnotationModel* model = editMetaAnnotationModel();
  if (!model) return;
  model->setType(type);
  model->setJsonContent(data);
  model->setCameraFrame(frame);
  model->setAnnotation3DJsonContent(view3D, editTaskContainer(), mCustomizer);
}

void MetaAnnotationWidget::mousePressEvent(QMouseEvent* event) { event->accept(); }

void MetaAnnotationWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && mContainer)
    mContainer->onContentWidgetClicked(mModelId, event->modifiers(), false);
  event->accept();
}

void MetaAnnotationWidget::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu;
  menu.addAction(QIcon(QStringLiteral(":/icons/icons/edit.png")), Tr("Edit"), this,
                 &MetaAnnotationWidget::onEditTriggered);
  menu.addAction(QIcon(QStringLiteral(":/icons/icons/fit.png")), Tr("Fit view"), this,
                 &MetaAnnotationWidget::onFitTriggered);
  menu.addAction(Tr("Fit to anchor"), this, &MetaAnnotationWidget::onFitAnchorTriggered);
  menu.addSeparator();
  QAction* gotoCamera = menu.addAction(QIcon(QStringLiteral(":/icons/icons/navigation.png")),
                                       Tr("Goto camera"), this,
                                       &MetaAnnotationWidget::onGotoTriggered);
  gotoCamera->setEnabled(hasCameraFrame());
  menu.addAction(QIcon(QStringLiteral(":/icons/icons/camera.png")), Tr("Set camera"), this,
                 &MetaAnnotationWidget::onSetCameraTriggered);
  menu.addSeparator();
  if (mContainer) {
    PasteContentSimpleTranslator& translator = PasteContentSimpleTranslator::sGlobalInstace;
    translator.configureTranslator(
        mServices, QStringList{QStringLiteral("application/x-com.3davavi:") +
                               QString::fromLatin1(MetaAnnotationModel::sMetaAnnotationTypeName)});
    mContainer->onContentWidgetShowContextMenu(mModelId, event->modifiers(), menu, &translator,
                                               true, false, &GenerateExtraMimeTypeCallback, this);
  }
  menu.exec(event->globalPos());
}

void MetaAnnotationWidget::onEditTriggered() {
  MetaAnnotationModel* model = editMetaAnnotationModel();
  if (model && mPanel) mPanel->editMetaAnnotation(model);
}

void MetaAnnotationWidget::onFitTriggered() {
  if (AnnotationModel* annotation = editAnnotationModel())
    annotation->gotoAnnotationView(0, 350, false);
}

void MetaAnnotationWidget::onFitAnchorTriggered() {
  if (AnnotationModel* annotation = editAnnotationModel())
    annotation->gotoAnnotationView(0, 350, true);
}

void MetaAnnotationWidget::onGotoTriggered() {
  if (!hasCameraFrame() || !mServices || !mServices->mGuiServices) return;
  const qzCameraFrame frame = getMetaAnnotationModelCameraFrame();
  Wm4::Vector3<float> direction;
  Wm4::Vector3<float> up;
  Wm4::Vector3<float> right;
  frame.getCamVectors(direction, up, right);
  mServices->mGuiServices->moveToFrame(frame.mLocation, direction, up, right, 1250);
}

void MetaAnnotationWidget::onSetCameraTriggered() {
  MetaAnnotationModel* model = editMetaAnnotationModel();
  if (model && mServices && mServices->mCommonServices)
    model->setCameraFrame(mServices->mCommonServices->getCurrentCameraFrame());
}

void MetaAnnotationWidget::onDeleteTriggered() {
  kv::asset::Container* container = editTaskContainer();
  if (!container || !mContainer || !mServices || !mServices->mCommonServices) return;
  kal::kalActionManager* manager = mServices->mCommonServices->getActionManager();
  if (!manager) return;
  auto* remove = dynamic_cast<RemoveAction<MetaAnnotationModel>*>(
      manager->getActionByName("RemoveMetaAnnotationModelAction"));
  if (!remove) return;
  remove->mContainer = container;
  remove->mListId = mContainer->getOrderedListModelId();
  remove->mContentIds = {mModelId};
  remove->activate(QAction::Trigger);
}

void MetaAnnotationWidget::on_pushButtonIncreaseFontSize_clicked() {
  mPendingScale *= 1.1f;
  mScaleTimer.start();
}

void MetaAnnotationWidget::on_pushButtonDecreaseFontSize_clicked() {
  mPendingScale /= 1.1f;
  mScaleTimer.start();
}

void MetaAnnotationWidget::onScaleTimeout() {
  if (mPendingScale != 1.0f) {
    if (AnnotationModel* annotation = editAnnotationModel()) {
      const std::list<std::size_t> indices = AllViews(*annotation);
      annotation->scaleAnnotationContent(indices,
                                         std::vector<float>(indices.size(), mPendingScale));
    }
  }
  mPendingScale = 1.0f;
}

void MetaAnnotationWidget::GenerateExtraMimeTypeCallback(const std::vector<QByteArray>& ids,
                                                         QMimeData& data, void* user) {
  const auto* card = static_cast<const MetaAnnotationWidget*>(user);
  kv::asset::Container* container = card ? card->editTaskContainer() : nullptr;
  if (!container || !card->mCustomizer) return;
  QStringList texts;
  qz::qzVariant::qzVariantListImpl views;
  std::map<QByteArray, QByteArray> rasters;
  RetrieveAnnotationRasters gatherRasters(&rasters, card->mCustomizer);
  for (const QByteArray& id : ids) {
    const auto* model = container->getContent<MetaAnnotationModel>(id);
    if (!model) continue;
    QString title;
    QList<QVariant> informations;
    card->mCustomizer->getInformations(model->getType(), model->getJsonContent(),
                                       model->getAnnotation3DJsonContent(container), title,
                                       informations);
    QString description = title;
    for (const QVariant& entry : informations) {
      const QVariantMap information = entry.toMap();
      description += QLatin1Char('\n') + information.value(QStringLiteral("key")).toString() +
                     QStringLiteral(" : ") + information.value(QStringLiteral("value")).toString();
    }
    if (!description.isEmpty()) texts.push_back(description);

    const auto* annotation =
        model->getAnnotationId().isEmpty()
            ? nullptr
            : container->getContent<AnnotationModel>(model->getAnnotationId());
    if (const qz::qzAnnotationView* view = annotation ? annotation->getAnnotationView(0) : nullptr) {
      gatherRasters.iterateOverAnnotationTree(view->mAnnotations);
      qz::qzVariant::qzVariantMapImpl map;
      view->toVariantMap(map);
      views.push_back(qz::qzVariant(std::move(map)));
    }
  }
  if (!views.empty()) {
    qz::qzVariant::qzVariantMapImpl root;
    root["views"] = qz::qzVariant(std::move(views));
    QVariantMap resources;
    kv::asset::PrivateContainer::ResourcesToVariantMap(rasters, resources);
    qz::qzVariant::qzVariantMapImpl rasterMap;
    qVariantMapToQzVariantMap(resources, rasterMap);
    root["rasters"] = qz::qzVariant(std::move(rasterMap));
    std::string text;
    if (qz::json::Json2Variant::Convert(root, text, false)) {
      data.setData(QStringLiteral("application/x-com.3davavi:annotationview"),
                   QByteArray::fromStdString(text));
    } else {
      tasklog::Line(qz::WARNING) << "Fail to stream annotation view in json";
    }
  }
  if (!texts.isEmpty())
    data.setText(texts.join(QStringLiteral("\n###########################\n")));
}

} // namespace kv::client
