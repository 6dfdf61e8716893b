/*
 * A colour bucket that reports itself as a layer and starts out with one filter taking in all part
 * instances. It adds its own version key, so a stored layer has to pass the checks of the bucket,
 * the group and the layer.
 */
#include <TaskCore/LayerModel.h>

#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>

#include "QueryLog.h"

#include <qzGlView/qzQtUtils.h>

namespace kv::client {

const QByteArray LayerModel::sLayerModelTypeName = QByteArrayLiteral("layer");

LayerModel::LayerModel(QObject* parent) : ColorBucketModel(sLayerModelTypeName, parent) {}
LayerModel::~LayerModel() = default;

kv::asset::Content* LayerModel::CreateInstance() { return new LayerModel(); }

bool LayerModel::isLayer() const { return true; }

// The base runs first, since the solver is looked up right after it. The default filter is added
// only to an empty root set, so filters that are already there are kept and a second call adds
// nothing.
void LayerModel::createImplementation(ServicesInterface* services, bool updateDocument) {
  ObjectGroupModel::createImplementation(services, updateDocument);
  FilterSolver* solver = editFilterSolver();
  FilterSet* root = solver ? solver->getRootFilter() : nullptr;
  if (!root || !root->getFilters().empty()) return;
  const Filter::FilterId id =
      createFilter({Filter::AllPartInstancesFilter, Filter::GenericSet}, Filter::FilterId::null, -1,
                   Filter::FilterId::null, false);
  Filter* filter = id.isNull() ? nullptr : root->editFilter(id);
  if (!filter) return;
  // The filter is fully set up before updateFilter, so the update works on the final data,
  // operator and inversion.
  filter->setFilterData(QVariant(), std::string());
  filter->setFilterOperator(Filter::Union);
  filter->setInverted(false);
  filter->updateFilter();
}

void LayerModel::toVariantMap(QVariantMap& map) const {
  ColorBucketModel::toVariantMap(map);
  map.insert(QStringLiteral("LayerModelVersion"), cLayerModelVersion);
}

bool LayerModel::fromVariantMap(const QVariantMap& map) {
  if (!ColorBucketModel::fromVariantMap(map)) return false;
  const auto version = map.constFind(QStringLiteral("LayerModelVersion"));
  if (version == map.constEnd()) return false;
  if (qz::qzQtUtils::StoredVersion(*version) > cLayerModelVersion) {
    LogQueryWarning("Fail to load Layer Model, incompatible version");
    return false;
  }
  return true;
}

} // namespace kv::client
