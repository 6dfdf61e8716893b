#pragma once

#include <TaskCore/TaskCoreExport.h>

#include <QByteArray>
#include <QVariantMap>

namespace kv::client {
struct ServicesInterface;
}

namespace kv::asset {

class Content;
class ContainerInterface;
class PrivateContainer;

/// The process-wide registry that turns a stored content type name into a
/// live content: one creator per type, the types a library does not load
/// (skipped when documents are read), and the service bundle every content
/// rebuilt from a document receives.
///
/// Registration runs while libraries start and stop, creation afterwards;
/// the registry takes no lock, so the two must not overlap. Every failure
/// writes a CRITICAL line (DEBUG for an unknown type) and leaves the
/// registry as it was. What the creators and builders return belongs to
/// the caller.
class TASKCORE_EXPORT factory {
public:
  /// Makes a new content, owned by the caller, or null.
  using tCreateContent = Content* (*)();

  /// Registers the type of the content that the creator makes (called once
  /// for a sample). A type already registered keeps its first creator.
  static void RegisterContent(tCreateContent creator);
  /// Removes the first registration, in type order, of this creator.
  static void UnRegisterContent(tCreateContent creator);
  static void RegisterContentToIgnore(const QByteArray& typeName);
  static void UnRegisterContentToIgnore(const QByteArray& typeName);
  static bool CouldIgnoreContent(const QByteArray& typeName);

  /// A new content of the type, with the given id (a fresh one when `id`
  /// is empty); null for a type without creator.
  static Content* CreateContent(const QByteArray& typeName, const QByteArray& id);
  /// CreateContent whose content first reads the map (whatever it answers).
  static Content* BuildContent(const QByteArray& typeName, const QVariantMap& map,
                               const QByteArray& id);
  /// A Session or a Container filled from the record; null when the record
  /// does not build.
  static ContainerInterface* BuildContainer(const PrivateContainer& record);

  /// Stores the bundle (null accepted); not owned.
  static void RegisterServices(kv::client::ServicesInterface* services);
  static kv::client::ServicesInterface* GetServicesInterface();
};

} // namespace kv::asset
