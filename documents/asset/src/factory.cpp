/*
 * Creates contents and containers from a process-wide registry of creators, ignored type names and
 * a services pointer. Registration fills the registry, content creation looks a type name up in
 * it, and BuildContainer lets the record decide between a session and a container. A type name is
 * either creatable or ignored, so each kind of registration also checks the other set. What is
 * created belongs to the caller.
 */
#include <TaskCore/factory.h>

#include <TaskCore/Container.h>
#include <TaskCore/Content.h>
#include <TaskCore/PrivateContainer.h>
#include <TaskCore/Session.h>

#include "AssetLog.h"

#include <cassert>
#include <map>
#include <memory>
#include <set>

namespace kv::asset {

namespace {

struct Registry {
  std::map<QByteArray, factory::tCreateContent> mCreators;
  std::set<QByteArray> mIgnored;
  kv::client::ServicesInterface* mServices = nullptr;
};

Registry& TheRegistry() {
  // Built on the first call, so registration works even from another file's static initialisation.
  static Registry registry;
  return registry;
}

/// A new content from the type's creator; null, with the DEBUG line, for a
/// type without one.
Content* Create(const QByteArray& typeName) {
  const Registry& registry = TheRegistry();
  const auto creator = registry.mCreators.find(typeName);
  if (creator == registry.mCreators.end()) {
    LogAssetLine(qz::DEBUG, "Unknown Content type ", LogText(typeName));
    return nullptr;
  }
  return creator->second();
}

} // namespace

void factory::RegisterContent(tCreateContent creator) {
  assert(creator);
  // A creator carries no type name, so one throwaway content is made to ask for it.
  const std::unique_ptr<Content> sample(creator());
  if (!sample) {
    LogAssetLine(qz::CRITICAL, "Fail to register Content to factory");
    return;
  }
  Registry& registry = TheRegistry();
  const QByteArray& typeName = sample->getTypeName();
  if (registry.mIgnored.count(typeName)) {
    LogAssetLine(qz::CRITICAL,
                 "Fail to register Content to factory, this content is already registered as to ignore ",
                 LogText(typeName));
    return;
  }
  // emplace leaves an existing entry alone: on a repeated name the first creator stays and the new
  // one is dropped.
  if (!registry.mCreators.emplace(typeName, creator).second)
    LogAssetLine(qz::CRITICAL, "Content type ", LogText(typeName), " was registered several times");
}

void factory::UnRegisterContent(tCreateContent creator) {
  Registry& registry = TheRegistry();
  for (auto entry = registry.mCreators.begin(); entry != registry.mCreators.end(); ++entry) {
    // Matched by function address, not by name; returning right after the erase keeps the dead
    // iterator from being advanced.
    if (entry->second == creator) {
      registry.mCreators.erase(entry);
      return;
    }
  }
  LogAssetLine(qz::CRITICAL, "Fail to unregister Content from factory");
}

void factory::RegisterContentToIgnore(const QByteArray& typeName) {
  Registry& registry = TheRegistry();
  if (registry.mIgnored.count(typeName)) {
    LogAssetLine(qz::CRITICAL, "Content to ignore is already registered into factory ",
                 LogText(typeName));
  } else if (registry.mCreators.count(typeName)) {
    LogAssetLine(qz::CRITICAL, "Content is already registered, it could not be ignored ",
                 LogText(typeName));
  } else {
    registry.mIgnored.insert(typeName);
  }
}

void factory::UnRegisterContentToIgnore(const QByteArray& typeName) {
  if (!TheRegistry().mIgnored.erase(typeName))
    LogAssetLine(qz::CRITICAL, "Fail to unregister Content to ignore from factory ",
                 LogText(typeName));
}

bool factory::CouldIgnoreContent(const QByteArray& typeName) {
  return TheRegistry().mIgnored.count(typeName) != 0;
}

Content* factory::CreateContent(const QByteArray& typeName, const QByteArray& id) {
  Content* content = Create(typeName);
  // An empty id leaves the content the id it was created with.
  if (content && !id.isEmpty()) content->setContentId(id);
  return content;
}

Content* factory::BuildContent(const QByteArray& typeName, const QVariantMap& map,
                               const QByteArray& id) {
  Content* content = Create(typeName);
  if (!content) return nullptr;
  // A map the content cannot read still gives the content: the document
  // keeps it, with what it could read.
  content->fromVariantMap(map);
  // Set after the map is read, so a given id wins over whatever the map left.
  if (!id.isEmpty()) content->setContentId(id);
  return content;
}

ContainerInterface* factory::BuildContainer(const PrivateContainer& record) {
  std::unique_ptr<ContainerInterface> container;
  if (record.isSession())
    container = std::make_unique<Session>();
  else
    container = std::make_unique<Container>();
  // On failure the unique_ptr deletes the half-read container, and the caller gets null.
  if (!container->fromPrivateContainer(record)) return nullptr;
  return container.release();
}

void factory::RegisterServices(kv::client::ServicesInterface* services) {
  TheRegistry().mServices = services;
}

kv::client::ServicesInterface* factory::GetServicesInterface() { return TheRegistry().mServices; }

} // namespace kv::asset
