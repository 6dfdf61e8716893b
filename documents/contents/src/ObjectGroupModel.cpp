#include <TaskCore/ObjectGroupModel.h>

#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/ServicesInterface.h>

#include "QueryLog.h"

#include <qzGlView/qzQtUtils.h>

#include <deque>

namespace kv::client {

struct ObjectGroupModel::Private {
  CommonServicesInterface* mCommonServices = nullptr;
  FilterSolver* mSolver = nullptr;
  Filter::FilterId mActiveFilterId;
  bool mSelected = false;
  bool mIgnoreCutplane = false;
};

namespace {

bool IsSet(const Filter* filter) {
  return filter && filter->getFilterType().mType == Filter::SetFilter;
}
bool IsMetaBlock(const Filter* filter) {
  return IsSet(filter) && filter->getFilterType().mSetType == Filter::MetaBlockSet;
}

} // namespace

ObjectGroupModel::ObjectGroupModel(QObject* parent)
    : ObjectGroupModel(QByteArrayLiteral("objectGroup"), parent) {}

ObjectGroupModel::ObjectGroupModel(const QByteArray& typeName, QObject* parent)
    : Notable(typeName, parent), d(std::make_unique<Private>()) {
  d->mSolver = new FilterSolver();
  Filter* root = FilterSolver::CreateFilter({Filter::SetFilter, Filter::RootSet},
                                            Filter::FilterId::null, false);
  d->mSolver->setRootFiler(static_cast<FilterSet*>(root));
  connect(d->mSolver, &FilterSolver::solverChanged, this, &ObjectGroupModel::setModified);
}

ObjectGroupModel::~ObjectGroupModel() {
  // The tree goes down with the solver; its last announcements must not
  // reach a group that is half destroyed.
  disconnect(d->mSolver, nullptr, this, nullptr);
  delete d->mSolver;
}

kv::asset::Content* ObjectGroupModel::CreateInstance() { return new ObjectGroupModel(); }

const FilterSolver* ObjectGroupModel::getFilterSolver() const { return d->mSolver; }
FilterSolver* ObjectGroupModel::editFilterSolver() { return d->mSolver; }

void ObjectGroupModel::initializeVisualContext(ConfContext* conf, VisibilityContext* visibility) {
  if (d->mSolver) d->mSolver->setVisualContext(conf, visibility);
}

Filter::FilterId ObjectGroupModel::createFilter(Filter::FilterType type, Filter::FilterId parentId,
                                                int position, Filter::FilterId id, bool flag) {
  if (!d->mCommonServices) {
    LogQueryWarning("Unable to create new filter, missing common services object.");
    return Filter::FilterId::null;
  }
  FilterSet* root = d->mSolver ? d->mSolver->getRootFilter() : nullptr;
  if (!root) return Filter::FilterId::null;

  FilterSet* target = nullptr;
  if (parentId.isNull() || parentId == root->getFilterId()) {
    target = root;
  } else if (Filter* parent = root->editFilter(parentId); IsSet(parent)) {
    target = static_cast<FilterSet*>(parent);
  } else {
    // A filter placed nowhere would live on unowned with a live backend.
    LogQueryWarning(
        "Unable to create new filter, the parent filter is no filter set of the group.");
    return Filter::FilterId::null;
  }

  Filter* filter = FilterSolver::CreateFilter(type, id, isLayer());
  const Filter::FilterId created = filter->getFilterId();
  const bool implement = !IsMetaBlock(target);
  target->insertFilters(position, filter, flag);
  if (implement) d->mCommonServices->addFilterImplementation(filter);
  setModified();
  d->mSolver->updateSolver(false);
  return created;
}

bool ObjectGroupModel::removeFilter(Filter::FilterId id) {
  FilterSet* root = d->mSolver ? d->mSolver->getRootFilter() : nullptr;
  if (!root || !root->removeFilter(id)) return false;
  setModified();
  return true;
}

const Filter::FilterId& ObjectGroupModel::getActiveFilterId() const { return d->mActiveFilterId; }
void ObjectGroupModel::setActiveFilterId(const Filter::FilterId& id) { d->mActiveFilterId = id; }

bool ObjectGroupModel::isSelected() const { return d->mSelected; }
void ObjectGroupModel::setSelected(bool selected) {
  if (selected == d->mSelected) return;
  d->mSelected = selected;
  emit selectedChanged();
}

bool ObjectGroupModel::isIgnoreCutplane() const { return d->mIgnoreCutplane; }
void ObjectGroupModel::setIgnoreCutplane(bool ignore) {
  if (ignore == d->mIgnoreCutplane) return;
  d->mIgnoreCutplane = ignore;
  emit ignoreCutplaneChanged();
}

void ObjectGroupModel::createImplementation(ServicesInterface* services, bool updateDocument) {
  if (!d->mSolver) return;
  d->mCommonServices = services ? services->mCommonServices : nullptr;
  if (d->mCommonServices && d->mSolver->getImplementations().empty())
    d->mCommonServices->addFilterSolverImplementation(d->mSolver);
  if (updateDocument) recursiveUpdateDocument(d->mSolver->getRootFilter());
}

void ObjectGroupModel::recursiveUpdateDocument(Filter* start) {
  if (!d->mCommonServices || !start) return;
  std::deque<Filter*> queue{start};
  while (!queue.empty()) {
    Filter* filter = queue.front();
    queue.pop_front();
    if (filter->getImplementations().empty()) d->mCommonServices->addFilterImplementation(filter);
    if (IsSet(filter) && !IsMetaBlock(filter)) {
      const auto& children = static_cast<FilterSet*>(filter)->getFilters();
      queue.insert(queue.end(), children.begin(), children.end());
    }
  }
  start->updateFilter();
}

void ObjectGroupModel::initializeWithServices(ServicesInterface* services) {
  createImplementation(services, true);
}

bool ObjectGroupModel::isLayer() const { return false; }

void ObjectGroupModel::toVariantMap(QVariantMap& map) const {
  Notable::toVariantMap(map);
  map.insert(QStringLiteral("objectGroupVersion"), cObjectGroupVersion);
  QVariantMap tree;
  if (const FilterSet* root = d->mSolver ? d->mSolver->getRootFilter() : nullptr)
    root->filterToVariantMap(tree);
  map.insert(QStringLiteral("filterset"), tree);
  map.insert(QStringLiteral("ignoreCutplane"), d->mIgnoreCutplane);
}

bool ObjectGroupModel::fromVariantMap(const QVariantMap& map) {
  if (!Notable::fromVariantMap(map)) return false;
  const auto version = map.constFind(QStringLiteral("objectGroupVersion"));
  if (version == map.constEnd()) return false;
  if (qz::qzQtUtils::StoredVersion(*version) > cObjectGroupVersion) {
    LogQueryWarning("Fail to load Object Group Model, incompatible version");
    return false;
  }
  const auto tree = map.constFind(QStringLiteral("filterset"));
  if (tree == map.constEnd()) {
    LogQueryWarning("Fail to load Object Group Model, missing filter set content");
    return false;
  }
  if (FilterSet* root = d->mSolver ? d->mSolver->getRootFilter() : nullptr) {
    // Reading is no edit: the tree's announcements must not mark the group,
    // while the solver's other listeners still hear them.
    disconnect(d->mSolver, &FilterSolver::solverChanged, this, &ObjectGroupModel::setModified);
    root->filterFromVariantMap(tree->toMap(), true);
    connect(d->mSolver, &FilterSolver::solverChanged, this, &ObjectGroupModel::setModified);
  }
  if (const auto ignore = map.constFind(QStringLiteral("ignoreCutplane")); ignore != map.constEnd())
    d->mIgnoreCutplane = ignore->toBool();
  return true;
}

} // namespace kv::client
