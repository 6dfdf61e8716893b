#pragma once

#include <TaskCore/Filter.h>
#include <TaskCore/Notable.h>
#include <TaskCore/TaskCoreExport.h>

#include <memory>

namespace kv::client {

class CommonServicesInterface;
class ConfContext;
class FilterSolver;
struct ServicesInterface;
class VisibilityContext;

/// A content that names parts of the build by a tree of filters: it owns a
/// filter solver whose root set holds the group's filters, and the parts of
/// the group are the solver's results under the contexts it is attached to.
/// Colour buckets, export buckets and layers are object groups with more
/// data. The cut-plane exemption is stored; the selection and the active
/// filter are user-interface state and are not.
///
/// Every change of the solver (and so of any filter of the tree) marks the
/// group modified. Filter and solver implementations come from the common
/// services the group receives with `createImplementation`; until then no
/// filter can be created. Owns the solver, which owns the tree; points at
/// the services without owning them. GUI thread only.
class TASKCORE_EXPORT ObjectGroupModel : public kv::asset::Notable {
  Q_OBJECT

public:
  /// The version of the group's own keys that toVariantMap writes.
  static constexpr int cObjectGroupVersion = 1;

  /// A group of type "objectGroup" with one empty root set.
  explicit ObjectGroupModel(QObject* parent = nullptr);
  ~ObjectGroupModel() override;

  /// A new group without parent, owned by the caller.
  static kv::asset::Content* CreateInstance();

  const FilterSolver* getFilterSolver() const;
  FilterSolver* editFilterSolver();
  /// Hands both contexts (not owned) to the solver.
  void initializeVisualContext(ConfContext* conf, VisibilityContext* visibility);

  /// Creates a filter of that type (with `id`, or a fresh id when null) and
  /// puts it at `position` (appended when negative or past the end) into the
  /// root set for a null parent or the root's own id, else into the set
  /// `parentId` names. Its implementation is requested unless that set is a
  /// meta-block, which its backend evaluates as one query. Then the group is
  /// marked modified and the solver updated; answers the new id. Without
  /// common services (WARNING line) or when `parentId` names no set of the
  /// tree (WARNING line, the filter destroyed), nothing changes and the null
  /// id is answered.
  Filter::FilterId createFilter(Filter::FilterType type, Filter::FilterId parentId, int position,
                                Filter::FilterId id, bool flag);
  /// Removes and destroys the filter anywhere in the tree and marks the
  /// group modified; false, nothing changed, when the tree does not hold
  /// it. The solver is not updated.
  bool removeFilter(Filter::FilterId id);

  const Filter::FilterId& getActiveFilterId() const;
  /// Not stored: no signal, no modification mark.
  void setActiveFilterId(const Filter::FilterId& id);
  bool isSelected() const;
  /// Not stored: emits selectedChanged() on a change, marks nothing.
  void setSelected(bool selected);
  bool isIgnoreCutplane() const;
  /// Emits ignoreCutplaneChanged() on a change; the call marks nothing.
  void setIgnoreCutplane(bool ignore);
  /// Kept for the callers that switch groups on and off; a group has no
  /// activity of its own.
  void active(bool) {}

  /// Keeps the common services of the bundle (may be null), gives the
  /// solver its implementation when it has none and, with `updateDocument`,
  /// gives every filter of the tree its implementation and starts the tree.
  virtual void createImplementation(ServicesInterface* services, bool updateDocument);
  /// Gives every filter from `start` down (breadth first, not below a
  /// meta-block) its implementation when it has none, then updates `start`.
  /// Nothing without common services.
  void recursiveUpdateDocument(Filter* start);
  /// createImplementation(services, true).
  void initializeWithServices(ServicesInterface* services) override;
  void remapContentId(const tContentIdMap&) override {}
  /// Whether the group is a layer (the visibility content lists layers).
  virtual bool isLayer() const;

  /// The notable's keys, "objectGroupVersion", "filterset" (the root set's
  /// stored form) and "ignoreCutplane".
  void toVariantMap(QVariantMap& map) const override;
  /// False without "objectGroupVersion" (silently), for a newer version or
  /// without "filterset" (WARNING lines). The tree is read into the root
  /// set with fresh filter ids; no mark, no signal.
  bool fromVariantMap(const QVariantMap& map) override;

signals:
  void selectedChanged();
  void ignoreCutplaneChanged();

protected:
  ObjectGroupModel(const QByteArray& typeName, QObject* parent);

private:
  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace kv::client
