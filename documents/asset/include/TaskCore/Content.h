#pragma once

#include <TaskCore/ContainerInterface.h>
#include <TaskCore/TaskCoreExport.h>

#include <QByteArray>
#include <QObject>
#include <QVariantMap>

#include <map>
#include <vector>

namespace kv::client {
struct ServicesInterface;
}

namespace kv::asset {

class factory;

/// Base of every typed sub-document a container holds (annotations,
/// cameras, sketches, layers, lists of other contents...): its type name and
/// id, the link to its container, the modification protocol and the virtual
/// operations through which a container stores, restores, re-identifies and
/// copies it.
///
/// A content aggregates other contents of its container by id (a camera its
/// sketch, a list its members) and references container resources by id.
///
/// Ownership: a content in a container belongs to it; one that is in none
/// belongs to whoever made it. Deleting a content that a container still
/// holds takes it out of the container first. GUI thread.
class TASKCORE_EXPORT Content : public QObject {
  Q_OBJECT

public:
  /// Ids of contents, in the order they were collected.
  using tContentIdVector = std::vector<QByteArray>;
  /// From old id to new id.
  using tContentIdMap = std::map<QByteArray, QByteArray>;

  /// A fresh id, no container, not modified.
  explicit Content(const QByteArray& typeName, QObject* parent = nullptr);
  ~Content() override;

  /// The key under which the factory knows the content's class and the
  /// "type" of its entry in a stored document.
  const QByteArray& getTypeName() const { return mTypeName; }
  tContentId getContentId() const { return id(); }
  /// The container that holds the content; null while in none.
  ContainerInterface* getContainer() const { return mContainer; }
  /// The record the container keeps for the content; for a content in no
  /// container, its id with a fresh revision and the flag false.
  ContainerInterface::ContentRevisionInformation getContentRevisionInformation() const;

  /// Collects, depth first, the ids of every content this one aggregates,
  /// directly or through others (looked up in its container), and inserts
  /// into `resources` every resource id they and this one reference. The
  /// content itself is not listed; a content reached on two paths is listed
  /// twice; an aggregated id the container does not hold is listed but not
  /// followed. A content met again among its own ancestors (stored data that
  /// aggregates in a cycle) is listed but not followed, and the walk logs a
  /// WARNING once. Without a container the direct ids are listed and none is
  /// followed.
  void getAggregatedContentsAndReferencedResources(tContentIdVector& ids,
                                                   tResourceIdSet& resources) const;

  /// Writes the content's own data map (the "data" of its stored entry).
  virtual void toVariantMap(QVariantMap& map) const = 0;
  /// Reads it back; false when the map is not valid for this type.
  virtual bool fromVariantMap(const QVariantMap& map) = 0;
  /// Emits the content's change signals after its whole state was replaced.
  virtual void emitNotificationSignals();
  /// Creates the contents a new content aggregates and appends them (a
  /// camera its sketch); the caller owns them and adds them to the container.
  virtual void instanciateAggregatedContent(std::vector<Content*>& contents);
  /// Hands the content the service bundle once it is created or restored;
  /// `services` may be null and is never owned.
  virtual void initializeWithServices(kv::client::ServicesInterface* services) = 0;
  /// Rewrites every id of another content that this one refers to.
  virtual void remapContentId(const tContentIdMap& ids) = 0;

public slots:
  /// Marks the content modified, emits contentModified and tells the
  /// container, which marks the content's record and itself.
  void setModified();

signals:
  void contentModified();

protected:
  /// Appends the ids of the contents this one aggregates directly.
  virtual void appendAggregatedContentIdsImpl(tContentIdVector& ids) const;
  /// Inserts the ids of the container resources this one uses itself.
  virtual void appendReferencedResourceIdsImpl(tResourceIdSet& resources) const;

private:
  friend class ContainerInterface;
  friend class factory;

  /// Replaces the id; nothing else, nothing signalled.
  void setContentId(const tContentId& id) { mContentId = id; }
  /// The id, drawn when first needed: a content rebuilt from a document
  /// gets its stored id at once, and new ids come from a slow random source.
  const tContentId& id() const;

  const QByteArray mTypeName;
  mutable tContentId mContentId;
  ContainerInterface* mContainer = nullptr;
  bool mModified = false;
};

} // namespace kv::asset
