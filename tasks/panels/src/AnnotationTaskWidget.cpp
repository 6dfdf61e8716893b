/*
 * Shows the meta annotations of one task container as a column of pooled cards and runs their
 * creation, editing, filtering and export. setMetaAnnotationListId picks the list, and the list's
 * added and deleted signals then create and give back cards. Creation and editing share one form
 * window and the members mCurrentType, mJsonContent and mAnnotation3DJsonContent: the values go
 * from the customizer or the model into the form, and on acceptance back through the customizer
 * and the card into the model. A new model is created by an action, and the "editing" property
 * tells the added handler to fill it.
 */
#include <LumerisTasks/AnnotationTaskWidget.h>

#include <LumerisTasks/MetaAnnotationCustomizer.h>
#include <LumerisTasks/MetaAnnotationExportAction.h>
#include <LumerisTasks/MetaAnnotationFormWidget.h>
#include <LumerisTasks/MetaAnnotationList.h>
#include <LumerisTasks/MetaAnnotationProfilModel.h>
#include <LumerisTasks/MetaAnnotationWidget.h>

#include <LumerisWidgets/WidgetBuilder.h>

#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/kalGUIPlugin.h>
#include <KalKernel/qzDMIApplication.h>
#include <TaskCore/ApplicableConf.h>
#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/ExportProfilManager.h>
#include <TaskCore/ExportServicesInterface.h>
#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/PasteContentSimpleTranslator.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>
#include <qzGlView/qzCameraFrame.h>

#include "ExportTarget.h"
#include "TaskLog.h"
#include "ui_AnnotationTaskWidget.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QQuaternion>
#include <QSettings>
#include <QVector3D>

#include <list>

namespace kv::client {

namespace {

// The order is x, y, z, each entry a float variant: (1, 2, 3) gives a list of three entries, 1, 2
// and 3.
QVariantList FloatList(float x, float y, float z) {
  return QVariantList{QVariant(x), QVariant(y), QVariant(z)};
}

QVariantList FloatList(const Wm4::Vector3<float>& v) { return FloatList(v[0], v[1], v[2]); }

// Null when the services or their common part are missing, so callers test the manager before
// asking it for an action.
kal::kalActionManager* ActionManagerOf(ServicesInterface* services) {
  return services && services->mCommonServices ? services->mCommonServices->getActionManager()
                                               : nullptr;
}

// Parent for the form window, so that it floats over the whole application and not inside this
// panel. Each link of the chain may be missing; the result is then null and the form has no
// parent.
QWidget* ApplicationWidgetOf(ServicesInterface* services) {
  if (!services || !services->mGuiServices) return nullptr;
  kal::qzDMIApplication* application = services->mGuiServices->getApplication();
  kal::kalGUIPlugin* gui = application ? application->getGuiPlugin() : nullptr;
  return gui ? gui->getApplicationWidget() : nullptr;
}

// Names of dynamic properties. "editing" sits on this widget and is true from the choice of a type
// in the add menu until the new card is filled or the form is dismissed. "annotationType" sits on
// each action of the add menu and carries its type to the slot.
const char* const cEditing = "editing";
const char* const cAnnotationType = "annotationType";

} // namespace

AnnotationTaskWidget::AnnotationTaskWidget(ServicesInterface* services,
                                           MetaAnnotationCustomizer* customizer,
                                           WidgetBuilder* widgetBuilder, QWidget* parent,
                                           Qt::WindowFlags flags)
    : QWidget(parent, flags), GenericContentContainer<MetaAnnotationModel>(services),
      mUi(std::make_unique<Ui::AnnotationTaskWidget>()), mWidgetBuilder(widgetBuilder),
      mCustomizer(customizer) {
  // The on_..._clicked slots have no connect here: setupUi binds them by object and signal name,
  // so renaming a slot or its button in the form breaks the link without a compile error.
  mUi->setupUi(this);
  mUi->headerDropFrame->setElevationLevel(1);
  QSettings* settings = services && services->mCommonServices
                            ? services->mCommonServices->getSettings()
                            : nullptr;
  // The form keeps a reference to the settings, so an object must exist even without the common
  // services. The fallback is owned here and outlives the form, which the destructor deletes
  // before the members go.
  if (!settings) {
    mOwnSettings = std::make_unique<QSettings>();
    settings = mOwnSettings.get();
  }
  mFormWidget = new MetaAnnotationFormWidget(*settings, customizer, ApplicationWidgetOf(services));
  // The customizer can announce its types later or again; each announcement rebuilds the menus.
  // The direct call further down builds them for what is known now, and also without a customizer,
  // when they are empty.
  if (customizer) {
    connect(customizer, &MetaAnnotationCustomizer::initialized, this,
            &AnnotationTaskWidget::initializeAnnotationTaskWidget);
  }
  connect(mUi->annotationSearchEdit, &QLineEdit::textChanged, this,
          &AnnotationTaskWidget::updateItemVisibility);
  setProperty(cEditing, false);
  initializeAnnotationTaskWidget();
  updateEmptyState();
}

// The cards go back first, while the layout they sit in still exists. The menu has no parent and
// the form may belong to the application's widget, so neither would be deleted along with this
// widget.
AnnotationTaskWidget::~AnnotationTaskWidget() {
  clearCards();
  delete mAddAnnotationMenu;
  delete mFormWidget;
}

// Rebuilds the add menu and the filter menu from the customizer's types. Deleting the old add menu
// takes its actions and their connections with it, so a repeated call does not connect anything
// twice.
void AnnotationTaskWidget::initializeAnnotationTaskWidget() {
  delete mAddAnnotationMenu;
  mAddAnnotationMenu = new QMenu(QCoreApplication::translate("", "Add annotation"));
  mAddAnnotationMenu->setIcon(QIcon(QStringLiteral(":/taskIcons/TaskIcons/annotationType.png")));
  const QStringList types = mCustomizer ? mCustomizer->getAnnotationType() : QStringList();
  for (const QString& type : types) {
    QAction* action = mAddAnnotationMenu->addAction(type);
    action->setProperty(cAnnotationType, type);
    connect(action, &QAction::triggered, this,
            &AnnotationTaskWidget::onCreateMetaAnnotationActionTriggered);
  }
  // The button gets its new menu before the old one is deleted, so it does not refer to a deleted
  // menu in between.
  QMenu* previous = mUi->filterTypeButton->menu();
  mUi->filterTypeButton->setMenu(new QMenu(mUi->filterTypeButton));
  delete previous;
  for (const QString& type : types) addFilterTypeAction(type);
  // The new filter entries all start checked, so cards hidden by an earlier choice have to be
  // evaluated again.
  updateItemVisibility();
}

// The action's text is the type itself, and updateItemVisibility compares it with the card's type.
// The connection uses triggered, which setChecked does not emit, so adding an entry does not start
// a filter run.
void AnnotationTaskWidget::addFilterTypeAction(const QString& type) {
  QAction* action = mUi->filterTypeButton->menu()->addAction(type);
  action->setCheckable(true);
  action->setChecked(true);
  connect(action, &QAction::triggered, this, &AnnotationTaskWidget::updateItemVisibility);
}

// Looks the list up in the container on every call instead of keeping a pointer that could outlive
// it. The first list found is used; null without a container or a list.
MetaAnnotationList* AnnotationTaskWidget::getMetaAnnotationList() const {
  const kv::asset::Container* container = getTaskContainer();
  if (!container) return nullptr;
  const std::vector<MetaAnnotationList*> lists = container->getContentsOfType<MetaAnnotationList>();
  return lists.empty() ? nullptr : lists.front();
}

// Switches the panel to another list. The order matters: the old list and configurations can be
// found only while the old container is still set, so they are disconnected first, then the cards
// are returned, and only then do the ids change. Without the disconnect, the old list would go on
// adding cards to this panel.
void AnnotationTaskWidget::setMetaAnnotationListId(kv::asset::Session* session,
                                                   const QByteArray& containerId,
                                                   const QByteArray& listId) {
  if (MetaAnnotationList* list = getMetaAnnotationList()) disconnect(list, nullptr, this, nullptr);
  if (const kv::asset::Container* container = getTaskContainer()) {
    for (ApplicableConf* conf : container->getContentsOfType<ApplicableConf>())
      disconnect(conf, nullptr, this, nullptr);
  }
  clearCards();
  setTaskContainer(session, containerId);
  setOrderedListModelId(listId);
  if (MetaAnnotationList* list = getMetaAnnotationList()) {
    connect(list, &MetaAnnotationList::added, this, &AnnotationTaskWidget::onMetaAnnotationAdded);
    connect(list, &MetaAnnotationList::deleted, this,
            &AnnotationTaskWidget::onMetaAnnotationRemoved);
    const std::vector<ApplicableConf*> confs =
        getTaskContainer()->getContentsOfType<ApplicableConf>();
    // The first configuration object is the one used, here as in on_confButton_clicked and
    // updateConfButton. The signal reports later changes only, so the icon is set once directly.
    if (!confs.empty()) {
      connect(confs.front(), &ApplicableConf::applicableConfChanged, this,
              &AnnotationTaskWidget::updateConfButton);
      updateConfButton();
    }
    // Existing entries take the same path as new ones, which gives them a card, a position and a
    // filter entry. The ids are copied, so the loop does not depend on the list staying unchanged
    // meanwhile.
    const std::list<QByteArray> ids = list->getContentList();
    for (const QByteArray& id : ids) onMetaAnnotationAdded(id);
  }
  setProperty(cEditing, false);
}

// Builds the card for a list entry and, when a creation is in progress, also writes the form's
// values into the new model. The card needs its container and customizer before it gets the model
// id, since the model is looked up through them.
void AnnotationTaskWidget::onMetaAnnotationAdded(const kv::asset::tContentId& id) {
  MetaAnnotationList* list = getMetaAnnotationList();
  if (!list || !mWidgetBuilder) return;
  auto* card = mWidgetBuilder->getWidget<MetaAnnotationWidget>(mUi->metaAnnotationScrollWidget);
  if (!card) return;
  card->setContentContainerInterface(this);
  card->setCustomizer(mCustomizer, this);
  card->setMetaAnnotationModelId(getSessionContainer(), getTaskId(), id);
  const int order = getOrder(id);
  // The final spacer stays last.
  const int spacer = mUi->verticalLayout_2->count() - 1;
  // With three cards and the spacer the layout counts 4, so spacer is 3: order 1 inserts at 1,
  // while -1 (not found) or 7 inserts at 3, just before the spacer. mCards itself stays in the
  // order of adding.
  mUi->verticalLayout_2->insertWidget(order < 0 || order > spacer ? spacer : order, card);
  // A model just created has no type yet, as its data is written further down, so the type being
  // created stands in. A type the filter menu lacks gets its own checked entry, so that its cards
  // can be filtered too.
  if (const auto* model = editTaskContainer()->getContent<MetaAnnotationModel>(id)) {
    const QString type = model->getType().isEmpty() ? mCurrentType : model->getType();
    bool known = false;
    for (const QAction* action : mUi->filterTypeButton->menu()->actions())
      known = known || action->text() == type;
    if (!known) addFilterTypeAction(type);
  }
  card->show();
  mUi->metaAnnotationScrollWidget->update();
  mCards.push_back(card);

  // Second half of a creation: the form's values are merged into the content prepared when the
  // type was chosen, then stored through the card with the current camera. Clearing the flag keeps
  // the next added card, for instance a pasted one, from being overwritten with these values.
  if (property(cEditing).toBool()) {
    mCustomizer->updateMetaAnnotation(mCurrentType, mFormWidget->getMetaAnnotationJsonContent(),
                                      mJsonContent, mAnnotation3DJsonContent);
    qzCameraFrame frame;
    if (services() && services()->mCommonServices)
      frame = services()->mCommonServices->getCurrentCameraFrame();
    card->setMetaAnnnotationData(mCurrentType, mJsonContent, mAnnotation3DJsonContent, frame);
    onContentWidgetClicked(id, Qt::NoModifier, false);
    setProperty(cEditing, false);
    mJsonContent.clear();
    mCurrentType.clear();
  }
  updateEmptyState();
}

// Erasing returns the iterator to the next card, so the iterator is advanced only when nothing was
// erased.
void AnnotationTaskWidget::onMetaAnnotationRemoved(const kv::asset::tContentId& id) {
  for (auto it = mCards.begin(); it != mCards.end();) {
    if ((*it)->getMetaAnnotationModelId() == id) {
      returnCardToBuilder(*it);
      it = mCards.erase(it);
    } else {
      ++it;
    }
  }
  updateEmptyState();
}

// Detaches a card from model, layout, parent and container so that the pool can hand it out again.
// With the parent cleared, the scroll widget no longer deletes it. mCards is not touched: the
// caller must drop the pointer, since without a builder the card is deleted here.
void AnnotationTaskWidget::returnCardToBuilder(MetaAnnotationWidget* card) {
  card->hide();
  card->setMetaAnnotationModelId(nullptr, QByteArray(), QByteArray());
  mUi->verticalLayout_2->removeWidget(card);
  card->setParent(nullptr);
  card->setContentContainerInterface(nullptr);
  if (mWidgetBuilder) {
    mWidgetBuilder->giveBackWidget(card);
  } else {
    delete card;
  }
}

// The loop leaves mCards unchanged and the vector is emptied afterwards, so no returned card stays
// referenced.
void AnnotationTaskWidget::clearCards() {
  for (MetaAnnotationWidget* card : mCards) returnCardToBuilder(card);
  mCards.clear();
  updateEmptyState();
}

// Exactly one of the two is shown. The test counts cards, not visible ones: when the filter hides
// them all, the scroll area stays.
void AnnotationTaskWidget::updateEmptyState() {
  mUi->emptyStateFrame->setVisible(mCards.empty());
  mUi->scrollArea->setVisible(!mCards.empty());
}

// Adds the entries for a click in the 3D view at pos. The picked point is stored for the slots
// behind those entries, which run later and have no position of their own.
void AnnotationTaskWidget::addContextMenuActions(QMenu* menu, const QPoint& pos) {
  if (!menu || !services() || !services()->mGuiServices) return;
  unsigned int picked = 0;
  Wm4::Vector3<float> point(0.f, 0.f, 0.f);
  services()->mGuiServices->pickPoint(pos.x(), pos.y(), picked, point);
  mPickedPosition = point;
  // The pick result packs two numbers: the low 30 bits are the value, the top 2 bits the source.
  // 0x00000005 gives value 5 and source 0, and the entries are added; 0x40000005 gives value 5 but
  // source 1, and 0 gives value 0, so both leave the menu as it was.
  const std::uint32_t value = picked & 0x3FFFFFFFu;
  const std::uint32_t source = picked >> 30;
  if (value == 0 || source != 0) return;
  menu->addMenu(mAddAnnotationMenu);
  QAction* move = menu->addAction(QCoreApplication::translate("", "Move attachment point"), this,
                                  &AnnotationTaskWidget::onMoveAttachmentPoint);
  // Moving applies to the selected annotations, so the entry is greyed out when there are none.
  bool anySelected = false;
  for (const MetaAnnotationWidget* card : mCards) anySelected = anySelected || card->isSelected();
  move->setEnabled(anySelected);
  menu->addSeparator();
}

// First half of a creation: remembers the type, lets the customizer prepare the content from the
// picked point and the camera, and opens the form. No model exists yet; it is created on
// acceptance, and dismissing the form leaves the container untouched.
void AnnotationTaskWidget::onCreateMetaAnnotationActionTriggered(bool) {
  setProperty(cEditing, true);
  mCurrentType = sender() ? sender()->property(cAnnotationType).toString() : QString();
  QVariantMap input;
  input.insert(QStringLiteral("position"), FloatList(mPickedPosition));
  QVector3D location(0.f, 0.f, 0.f);
  QQuaternion orientation;
  float frustum[6] = {0.f, 0.f, 0.f, 0.f, 0.f, 0.f};
  QVector3D centre;
  if (services() && services()->mCommonServices)
    services()->mCommonServices->getCameraParameters(location, orientation, frustum, centre);
  qzCameraFrame frame;
  // Both quaternions are taken scalar first, so the order is w, x, y, z. Without the common
  // services the orientation stays the identity, and the three vectors are those of an unrotated
  // camera.
  frame.mRotation = Wm4::Quaternion<float>(orientation.scalar(), orientation.x(), orientation.y(),
                                           orientation.z());
  Wm4::Vector3<float> direction;
  Wm4::Vector3<float> up;
  Wm4::Vector3<float> right;
  frame.getCamVectors(direction, up, right);
  input.insert(QStringLiteral("cameraDir"), FloatList(direction));
  input.insert(QStringLiteral("cameraUp"), FloatList(up));
  input.insert(QStringLiteral("cameraRight"), FloatList(right));
  input.insert(QStringLiteral("cameraPosition"),
               QVariantList{double(location.x()), double(location.y()), double(location.z())});
  // Emptied so that nothing of an earlier creation or edit shows up in the form, even when there
  // is no customizer to fill them.
  mJsonContent.clear();
  mAnnotation3DJsonContent.clear();
  if (mCustomizer)
    mCustomizer->createMetaAnnotationJsonContent(mCurrentType, input, mJsonContent,
                                                 mAnnotation3DJsonContent);
  mFormWidget->setMetaAnnotationType(mCurrentType, mJsonContent);
  mFormWidget->show();
  // The form can be requested again while it is open. A unique connection keeps one acceptance
  // from running the slot twice and creating two annotations.
  connect(mFormWidget, &MetaAnnotationFormWidget::accepted, this,
          &AnnotationTaskWidget::onCreateMetaAnnotationAccepted, Qt::UniqueConnection);
  connect(mFormWidget, &MetaAnnotationFormWidget::rejected, this,
          &AnnotationTaskWidget::formRejected, Qt::UniqueConnection);
}

// Hands the creation to the application's action, which works on the container and list set here.
// The list's added signal then leads to onMetaAnnotationAdded, which fills the model.
void AnnotationTaskWidget::onCreateMetaAnnotationAccepted() {
  kal::kalActionManager* manager = ActionManagerOf(services());
  auto* create = manager ? dynamic_cast<CreateAction<MetaAnnotationModel>*>(
                               manager->getActionByName("CreateMetaAnnotationModelAction"))
                         : nullptr;
  if (!create) {
    tasklog::Line(qz::WARNING)
        << "Unable to create the meta annotation: no action CreateMetaAnnotationModelAction";
  } else {
    create->mContainer = editTaskContainer();
    create->mListId = getOrderedListModelId();
    create->mUndoable = true;
    create->activate(QAction::Trigger);
  }
  // Must follow the activation: it clears the "editing" flag that onMetaAnnotationAdded needs to
  // see while the action runs. It also ends the creation when the action was not found.
  formRejected();
}

// Opens the form on the values of an existing model. The model is remembered by its address alone;
// "editing" is not set, as no card is going to be added.
void AnnotationTaskWidget::editMetaAnnotation(MetaAnnotationModel* model) {
  if (!model) return;
  mFormWidget->setMetaAnnotationType(model->getType(), model->getJsonContent());
  mEditedModel = model;
  mFormWidget->show();
  connect(mFormWidget, &MetaAnnotationFormWidget::accepted, this,
          &AnnotationTaskWidget::onEditMetaAnnotationAccepted, Qt::UniqueConnection);
  connect(mFormWidget, &MetaAnnotationFormWidget::rejected, this,
          &AnnotationTaskWidget::formRejected, Qt::UniqueConnection);
}

void AnnotationTaskWidget::onEditMetaAnnotationAccepted() {
  // The model may have gone while the form was open: look it up again.
  kv::asset::Container* container = editTaskContainer();
  MetaAnnotationModel* model = nullptr;
  if (container && mEditedModel) {
    // The remembered address may be stale, so it is compared with the container's present models
    // and not dereferenced.
    for (MetaAnnotationModel* candidate : container->getContentsOfType<MetaAnnotationModel>())
      if (candidate == mEditedModel) model = candidate;
  }
  // Starts from the model's present content and merges the form's values into it. Writing goes
  // through the card, passing the frame already stored, so an edit keeps the annotation's camera,
  // whereas a creation takes the current one.
  if (model && mCustomizer) {
    mCurrentType = model->getType();
    mJsonContent = model->getJsonContent();
    mAnnotation3DJsonContent = model->getAnnotation3DJsonContent(container);
    mCustomizer->updateMetaAnnotation(mCurrentType, mFormWidget->getMetaAnnotationJsonContent(),
                                      mJsonContent, mAnnotation3DJsonContent);
    const QByteArray id = model->getContentId();
    for (MetaAnnotationWidget* card : mCards) {
      if (card->getMetaAnnotationModelId() == id)
        card->setMetaAnnnotationData(mCurrentType, mJsonContent, mAnnotation3DJsonContent,
                                     card->getMetaAnnotationModelCameraFrame());
    }
  }
  mEditedModel = nullptr;
  disconnectForm();
}

// Common end of a creation and of a dismissed form: forgets the edited model, leaves creation mode
// and releases the form.
void AnnotationTaskWidget::formRejected() {
  mEditedModel = nullptr;
  setProperty(cEditing, false);
  disconnectForm();
}

// Creation and editing listen to the same accepted signal of the same form. Their slots are
// connected at each opening and removed here, so that a finished creation does not run again when
// a later edit is accepted.
void AnnotationTaskWidget::disconnectForm() {
  disconnect(mFormWidget, &MetaAnnotationFormWidget::accepted, this,
             &AnnotationTaskWidget::onCreateMetaAnnotationAccepted);
  disconnect(mFormWidget, &MetaAnnotationFormWidget::accepted, this,
             &AnnotationTaskWidget::onEditMetaAnnotationAccepted);
  disconnect(mFormWidget, &MetaAnnotationFormWidget::rejected, this,
             &AnnotationTaskWidget::formRejected);
}

// Moves every selected model of the list to the point picked when the context menu was built, so
// the selection that counts is the one at the time of the click.
void AnnotationTaskWidget::onMoveAttachmentPoint() {
  MetaAnnotationList* list = getMetaAnnotationList();
  kv::asset::Container* container = editTaskContainer();
  if (!list || !container) return;
  const std::list<QByteArray> ids = list->getContentList();
  for (const QByteArray& id : ids) {
    auto* model = container->getContent<MetaAnnotationModel>(id);
    if (model && model->isSelected()) model->moveOriginPos(mPickedPosition, container, mCustomizer);
  }
}

// Applies the type filter and the search text together. With types A and B and B unchecked,
// excluded holds B: the icon changes, B cards are hidden, and A cards show if the text is empty or
// found in them. Hiding a card also hides its 3D annotation.
void AnnotationTaskWidget::updateItemVisibility() {
  QStringList excluded;
  if (QMenu* filter = mUi->filterTypeButton->menu()) {
    for (const QAction* action : filter->actions())
      if (!action->isChecked()) excluded.push_back(action->text());
  }
  mUi->filterTypeButton->setIcon(QIcon(excluded.isEmpty()
                                           ? QStringLiteral(":/icons/icons/filter_list.png")
                                           : QStringLiteral(":/icons/icons/filter.png")));
  const QString text = mUi->annotationSearchEdit->text();
  // A card of an excluded type stays hidden whatever its texts: its search,
  // a call of the customizer's script, is not run.
  for (MetaAnnotationWidget* card : mCards) {
    const bool shownType = excluded.isEmpty() || !excluded.contains(card->getAnnotationType());
    card->setAnnotationVisible(shownType && (text.isEmpty() || card->fullTextSearch(text)));
  }
}

void AnnotationTaskWidget::on_confButton_clicked() {
  const kv::asset::Container* container = getTaskContainer();
  if (!container || !services() || !services()->mGuiServices) return;
  const std::vector<ApplicableConf*> confs = container->getContentsOfType<ApplicableConf>();
  if (!confs.empty()) services()->mGuiServices->execConfigurationSelector(confs.front()->getContentId());
}

// The icon tells whether the first configuration object restricts anything: an empty configuration
// gives the disabled picture. Without such an object the icon stays as it is.
void AnnotationTaskWidget::updateConfButton() {
  const kv::asset::Container* container = getTaskContainer();
  if (!container) return;
  const std::vector<ApplicableConf*> confs = container->getContentsOfType<ApplicableConf>();
  if (confs.empty()) return;
  mUi->confButton->setIcon(QIcon(confs.front()->getApplicableConf().empty()
                                     ? QStringLiteral(":/icons/icons/applicableconf_disabled.png")
                                     : QStringLiteral(":/icons/icons/applicableconf.png")));
}

void AnnotationTaskWidget::on_filterTypeButton_clicked() {}

void AnnotationTaskWidget::on_searchButton_clicked() { updateItemVisibility(); }

// Checks everything that can stop the export, asks for the target and starts the action. The
// action reports back to onExportFinished.
void AnnotationTaskWidget::on_exportButton_clicked() {
  MetaAnnotationList* list = getMetaAnnotationList();
  if (!list) return;
  if (list->getContentList().empty()) {
    if (services() && services()->mGuiServices)
      services()->mGuiServices->showStatusMessage(
          QCoreApplication::translate("AnnotationTaskWidget", "Unable to export empty annotations"),
          0);
    return;
  }
  kal::kalActionManager* manager = ActionManagerOf(services());
  auto* exportAction = manager ? qobject_cast<MetaAnnotationExportAction*>(
                                     manager->getActionByName("MetaAnnotationExportAction"))
                               : nullptr;
  if (!exportAction) {
    tasklog::Line(qz::WARNING)
        << "Unable to export the annotations: no action MetaAnnotationExportAction";
    if (parentWidget()) parentWidget()->setEnabled(true);
    return;
  }
  // The services can be dereferenced here: an action was found, and ActionManagerOf returns a
  // manager only when they exist.
  const ExportServicesInterface::ExportFileNames names =
      exporttarget::Ask(*services(), MetaAnnotationProfilModel::cProfilType);
  if (!names.isValid()) return;

  const ExportProfilManager* profiles = services()->mExportServices->getExportProfilManager();
  const auto* profile = dynamic_cast<const MetaAnnotationProfilModel*>(
      profiles ? profiles->getCurrentProfilModel(MetaAnnotationProfilModel::cProfilType)
               : nullptr);
  // The surrounding panel is locked only after the last early return, since onExportFinished is
  // what unlocks it. That slot is passed by name, so renaming it would leave the panel locked
  // without a compile error.
  if (parentWidget()) parentWidget()->setEnabled(false);
  exportAction->setData(editTaskContainer(), list, names, profile, this,
                        SLOT(onExportFinished()));
  exportAction->trigger();
}

void AnnotationTaskWidget::onExportFinished() {
  // Comes before the early returns, so the panel is unlocked whether or not the file was written.
  if (parentWidget()) parentWidget()->setEnabled(true);
  if (!services() || !services()->mGuiServices) return;
  // A file that was not written has had its own message from the action.
  kal::kalActionManager* manager = ActionManagerOf(services());
  const auto* exportAction = manager ? qobject_cast<MetaAnnotationExportAction*>(
                                           manager->getActionByName("MetaAnnotationExportAction"))
                                     : nullptr;
  if (!exportAction || !exportAction->isLastFileWritten()) return;
  services()->mGuiServices->showMessage(
      QCoreApplication::translate("kvExportTabWidget", "Export successful"),
      QCoreApplication::translate("", "OPEN"), services()->mExportServices,
      SLOT(openLastExportDirectory()), 3500, 0);
}

void AnnotationTaskWidget::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu;
  PasteContentSimpleTranslator& translator = PasteContentSimpleTranslator::sGlobalInstace;
  // The translator is one global object shared with other users, so it is set up for meta
  // annotations each time before the menu uses it.
  translator.configureTranslator(
      services(), QStringList{QStringLiteral("application/x-com.3davavi:") +
                              QString::fromLatin1(MetaAnnotationModel::sMetaAnnotationTypeName)});
  // The header's height counts as header: at a height of 40, a click at y = 40 is on it and one at
  // y = 41 is not.
  const bool onHeader = event->pos().y() <= mUi->headerDropFrame->height();
  onContentWidgetShowContextMenu(QByteArray(), event->modifiers(), menu, &translator, true,
                                 onHeader, nullptr, nullptr);
  // An ignored event goes on to the parent widget, which can then show its own menu instead of an
  // empty one appearing here.
  if (menu.isEmpty()) {
    event->ignore();
    return;
  }
  event->accept();
  menu.exec(QCursor::pos());
}

void AnnotationTaskWidget::activeContent(const QByteArray&) {}

} // namespace kv::client
