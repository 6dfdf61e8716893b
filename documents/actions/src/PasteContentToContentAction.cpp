#include <TaskCore/PasteContentToContentAction.h>

#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContentCommands.h>
#include <TaskCore/CreateDeleteCommand.h>
#include <TaskCore/PasteContentTranslatorInterface.h>
#include <TaskCore/ServicesInterface.h>

#include <KalKernel/kalActionManager.h>
#include <qzSystem/qzLogObject.h>

#include <QCoreApplication>
#include <QIcon>
#include <QUndoStack>

#include <algorithm>

namespace kv::client {

namespace {

using tCommand = CreateDeleteCommand<kv::asset::Content>;

void Warn(const char* text) { qz::qzLogObject(qz::WARNING, nullptr, qz::qzLog::editPtr()) << text; }

} // namespace

PasteContentToContentAction::PasteContentToContentAction(ServicesInterface* services,
                                                         kal::kalActionManager* manager)
    : kalAction(QStringLiteral("PasteContentToContentAction"),
                QCoreApplication::translate("PasteContentToContentAction", "Paste"), manager),
      mServices(services) {
  setIcon(QIcon(QStringLiteral(":/icons/icons/paste.png")));
  connect(this, &QAction::triggered, this, &PasteContentToContentAction::onTriggered);
}

PasteContentToContentAction::~PasteContentToContentAction() = default;

void PasteContentToContentAction::configurePasteAction(kv::asset::Container* container,
                                                       const QByteArray& targetId,
                                                       PasteContentTranslatorInterface* translator) {
  mContainer = container;
  mTargetId = targetId;
  mTranslator = translator;
  setEnabled(mTranslator && mTranslator->couldExtractContentFromClipboard());
}

void PasteContentToContentAction::onTriggered() {
  if (!mTranslator) return;
  kal::kalActionManager* manager = mServices && mServices->mCommonServices
                                       ? mServices->mCommonServices->getActionManager()
                                       : nullptr;
  kv::asset::Container* container = mContainer.data();
  if (!manager || !container) return;

  PasteContentTranslatorInterface::tContents contents;
  PasteContentTranslatorInterface::tReferencedContents referenced;
  PasteContentTranslatorInterface::tResources resources;
  if (!mTranslator->extractPasteableContents(contents, referenced, resources)) return;

  // Without its target the paste would only leave stray sub-contents.
  const kv::asset::Content* target = container->getContent(mTargetId);
  if (!target) {
    Warn("PasteContentToContentListAction : target content not found");
    PasteContentTranslatorInterface::FreeContents(contents, referenced);
    return;
  }

  // The target takes the pasted content's place, so whatever refers back
  // to the pasted content (a cycle) refers to the target; otherwise it would
  // name the pasted content's fresh id, which nothing holds.
  kv::asset::Content::tContentIdMap toTarget;
  toTarget.emplace(contents.front()->getContentId(), mTargetId);
  contents.front()->remapContentId(toTarget);
  for (kv::asset::Content* each : referenced.front()) each->remapContentId(toTarget);

  // A target listing an id its container no longer holds gives no list:
  // nothing to remove then.
  std::vector<kv::asset::Content*> former;
  container->getContent(mTargetId, nullptr, &former);
  former.erase(std::remove(former.begin(), former.end(), target), former.end());

  QUndoStack& stack = manager->editUndoStack();
  stack.beginMacro(QStringLiteral("Paste"));
  // One command for all of them: each delete scans the container for the
  // resources it leaves unreferenced, so a command per sub-content would
  // make a wide target's paste quadratic.
  if (!former.empty())
    manager->pushCommand(new tCommand(QStringLiteral("Remove"), false, container, QByteArray(),
                                      former.front(), {former.begin() + 1, former.end()},
                                      mServices, -1));
  for (const kv::asset::Content* each : referenced.front())
    manager->pushCommand(new tCommand(QStringLiteral("Add"), true, container, QByteArray(), each,
                                      {}, mServices, -1));
  // The resources come in before the target takes the pasted data: undone
  // the other way round, the resource command would collect the target's
  // own resources while the pasted data still stands in for them.
  manager->pushCommand(new AddResourcesCommand(container, resources.front(), mServices));
  QVariantMap data;
  contents.front()->toVariantMap(data);
  manager->pushCommand(new FullUpdateCommand(container, mTargetId, data));
  manager->pushCommand(new RemoveUnreferencedResourcesCommand(container, mServices));
  stack.endMacro();
  PasteContentTranslatorInterface::FreeContents(contents, referenced);
}

} // namespace kv::client
