#include <TaskCore/AddRemoveAnnotationAction.h>

#include <TaskCore/AddRemoveIndexedContentValue.h>
#include <TaskCore/AnnotationModel.h>
#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContentCommands.h>
#include <TaskCore/PrivateContainer.h>
#include <TaskCore/ServicesInterface.h>

#include <JsonKit/Json2Variant.h>
#include <KalKernel/kalActionManager.h>
#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <QCoreApplication>
#include <QUndoStack>

#include <algorithm>
#include <climits>

namespace kv::client {

namespace {

using tViewCommand =
    AddRemoveIndexedContentValue<int, QVariantMap, AnnotationModel, &AnnotationModel::addAnnotation,
                                 &AnnotationModel::removeAnnotation>;

/// Ends the macro however the trigger leaves.
class Macro {
public:
  Macro(QUndoStack& stack, const QString& text) : mStack(stack) { mStack.beginMacro(text); }
  ~Macro() { mStack.endMacro(); }
  Macro(const Macro&) = delete;
  Macro& operator=(const Macro&) = delete;

private:
  QUndoStack& mStack;
};

} // namespace

const QString AddRemoveAnnotationAction::sActionName = QStringLiteral("AddRemoveAnnotationAction");

AddRemoveAnnotationAction::AddRemoveAnnotationAction(kal::kalActionManager* manager,
                                                     ServicesInterface* services)
    : kalAction(sActionName,
                QCoreApplication::translate("AddRemoveAnnotationAction", "Add/Remove annotation"),
                manager),
      mServices(services) {
  connect(this, &QAction::triggered, this, &AddRemoveAnnotationAction::onTriggered);
}

AddRemoveAnnotationAction::~AddRemoveAnnotationAction() = default;

void AddRemoveAnnotationAction::setDataForAdd(kv::asset::Container* container,
                                              const QByteArray& annotationId,
                                              const QByteArray& payload) {
  mContainer = container;
  mAnnotationId = annotationId;
  mPayload = payload;
  std::vector<unsigned int>().swap(mIndices);
  mRemove = false;
}

void AddRemoveAnnotationAction::setDataForRemove(kv::asset::Container* container,
                                                 const QByteArray& annotationId,
                                                 std::vector<unsigned int>& indices) {
  mContainer = container;
  mAnnotationId = annotationId;
  mPayload.clear();
  mIndices.swap(indices);
  std::sort(mIndices.begin(), mIndices.end());
  mIndices.erase(std::unique(mIndices.begin(), mIndices.end()), mIndices.end());
  mRemove = true;
}

void AddRemoveAnnotationAction::clearData() {
  std::vector<unsigned int>().swap(mIndices);
  mPayload.clear();
  mContainer = nullptr;
  mAnnotationId.clear();
}

void AddRemoveAnnotationAction::onTriggered() {
  kal::kalActionManager* own = getActionManager();
  kal::kalActionManager* common = mServices && mServices->mCommonServices
                                      ? mServices->mCommonServices->getActionManager()
                                      : nullptr;
  if (mContainer && own && common) {
    if (mRemove)
      removeViews(*common);
    else
      addViews(*common);
  }
  clearData();
}

void AddRemoveAnnotationAction::removeViews(kal::kalActionManager& common) {
  kal::kalActionManager& own = *getActionManager();
  const Macro macro(common.editUndoStack(),
                    QCoreApplication::translate("AddRemoveAnnotationAction", "Remove annotation(s)"));
  // From the end, so that the smaller indices stay valid.
  for (auto index = mIndices.rbegin(); index != mIndices.rend(); ++index) {
    // An index beyond the int range names no view; it removes nothing.
    const int at = *index > static_cast<unsigned int>(INT_MAX) ? -1 : static_cast<int>(*index);
    own.pushCommand(new tViewCommand(mContainer, mAnnotationId, at, QVariantMap(), true));
  }
  own.pushCommand(new RemoveUnreferencedResourcesCommand(mContainer, mServices));
}

void AddRemoveAnnotationAction::addViews(kal::kalActionManager& common) {
  qz::qzVariant::qzVariantMapImpl payload;
  if (!mPayload.isEmpty() &&
      !qz::json::Json2Variant::Convert(mPayload.constData(),
                                       static_cast<std::uint64_t>(mPayload.size()), payload))
    return;
  const auto views = payload.find("views");
  if (views == payload.end() || views->second.getType() != qz::qzVariant::LIST ||
      views->second.getList().size() == 0)
    return;
  kv::asset::tResourceMap rasters;
  const auto stored = payload.find("rasters");
  if (stored != payload.end() && stored->second.getType() == qz::qzVariant::MAP) {
    QVariantMap map;
    stored->second.getMap().toQVariantMap(map);
    kv::asset::PrivateContainer::ResourcesFromVariantMap(map, rasters);
  }

  kal::kalActionManager& own = *getActionManager();
  const Macro macro(common.editUndoStack(),
                    QCoreApplication::translate("AddRemoveAnnotationAction", "Add annotation(s)"));
  for (const qz::qzVariant& element : views->second.getList()) {
    if (element.getType() != qz::qzVariant::MAP) continue;
    std::vector<std::string> errors;
    const qz::qzPointer<qz::qzAnnotationView> view =
        qz::qzAnnotationView::FromVariantMap(element.getMap(), errors);
    if (!view) continue;
    for (const auto& annotation : view->mAnnotations) {
      const qz::qzPointer<qz::qzAnnotationView> single = new qz::qzAnnotationView();
      single->copyFrom(*view, qz::qzAnnotationView::NO_ANNOTATIONS);
      single->mAnnotations.push_back(annotation);
      qz::qzVariant::qzVariantMapImpl form;
      single->toVariantMap(form);
      QVariantMap map;
      form.toQVariantMap(map);
      own.pushCommand(new tViewCommand(mContainer, mAnnotationId, INT_MAX, map, false));
    }
  }
  own.pushCommand(new AddResourcesCommand(mContainer, rasters, mServices));
}

} // namespace kv::client
