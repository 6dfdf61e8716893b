#include <TaskCore/Filter.h>

#include <TaskCore/FilterSet.h>

#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzSystemUtils.h>

#include "FilterForm.h"
#include "QueryLog.h"

#include <QVariantList>

namespace kv::client {

const Filter::FilterId Filter::FilterId::null;

void Filter::FilterId::createNewId() {
  const std::string text = qz::qzSystemUtils::CreateUuid(false);
  unsigned char bytes[16];
  if (text.empty() || !qz::qzStringUtils::UUIDToBinary(text, bytes)) {
    mId.clear();
    LogQueryCritical("Fail to create a filter id: the system gave no random bytes");
    return;
  }
  mId = QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

void Filter::FilterDescriptor::setFilterData(const QVariant& data, const std::string& buildId) {
  mData = data;
  mDataBuild = buildId;
}

// ---------------------------------------------------------------------------
// The data of type-7 filters.

namespace {

const QString kAttributeName = QStringLiteral("AttributeName");
const QString kOrderedValues = QStringLiteral("OrderedValues");
const QString kCheckedValues = QStringLiteral("CheckedValues");
const QString kFullTextValues = QStringLiteral("FullTextValues");

QVariant DynamicEntry(const QVariant& data, const QString& key) {
  if (data.userType() != QMetaType::QVariantMap) return QVariant();
  return data.toMap().value(key);
}

} // namespace

QVariantMap Filter::DynamicAttrFilterHelper::CreateDynamicVariant(
    const QString& attributeName, const QStringList& orderedValues,
    const QStringList& checkedValues, const QStringList& fullTextValues) {
  QVariantMap data;
  data.insert(kAttributeName, attributeName);
  data.insert(kOrderedValues, orderedValues);
  data.insert(kCheckedValues, checkedValues);
  data.insert(kFullTextValues, fullTextValues);
  return data;
}

QString Filter::DynamicAttrFilterHelper::GetAttributeName(const QVariant& data) {
  return DynamicEntry(data, kAttributeName).toString();
}

QStringList Filter::DynamicAttrFilterHelper::GetOrderedValues(const QVariant& data) {
  return DynamicEntry(data, kOrderedValues).toStringList();
}

QStringList Filter::DynamicAttrFilterHelper::GetExactTextValues(const QVariant& data) {
  return DynamicEntry(data, kCheckedValues).toStringList();
}

QStringList Filter::DynamicAttrFilterHelper::GetFullTextSeachValues(const QVariant& data) {
  return DynamicEntry(data, kFullTextValues).toStringList();
}

// ---------------------------------------------------------------------------

Filter::Filter(const FilterId& id, FilterType type) : AsyncDocument(false, nullptr) {
  mDescriptor.mId = id;
  mDescriptor.mType = type;
  connect(this, &Filter::operatorChanged, this, &Filter::filterChanged);
  connect(this, &Filter::dataChanged, this, &Filter::filterChanged);
  connect(this, &Filter::invertChanged, this, &Filter::filterChanged);
  connect(this, &Filter::activeChanged, this, &Filter::filterChanged);
}

Filter::~Filter() {
  // Destroyed by someone else than its set: the set lets it go as a removal.
  if (mParentSet) mParentSet->detachDestroyedFilter(this);
}

void Filter::setFilterOperator(FilterOperator filterOperator) {
  if (filterOperator == mDescriptor.mOperator) return;
  mDescriptor.mOperator = filterOperator;
  setAsyncDocumentModified();
  emit operatorChanged();
}

void Filter::setInverted(bool inverted) {
  if (inverted == mDescriptor.mInverted) return;
  mDescriptor.mInverted = inverted;
  setAsyncDocumentModified();
  emit invertChanged();
}

void Filter::setFilterActive(bool active) {
  if (active == mDescriptor.mActive) return;
  mDescriptor.mActive = active;
  setAsyncDocumentModified();
  emit activeChanged();
}

bool Filter::setFilterData(const QVariant& data, const std::string& buildId) {
  if (data == mDescriptor.mData && buildId == mDescriptor.mDataBuild) return false;
  if (mDescriptor.mType.mType == SetFilter) return false;
  mDescriptor.setFilterData(data, buildId);
  setAsyncDocumentModified();
  emit dataChanged();
  return true;
}

const QVariant& Filter::getFilterData() const { return mDescriptor.mData; }

void Filter::applyFilterDescriptorExceptId(const FilterDescriptor& descriptor) {
  mDescriptor.mType = descriptor.mType;
  const bool wereBlocked = blockSignals(true);
  setFilterData(descriptor.mData, descriptor.mDataBuild);
  setFilterOperator(descriptor.mOperator);
  setInverted(descriptor.mInverted);
  setFilterActive(descriptor.mActive);
  blockSignals(wereBlocked);
  setAsyncDocumentModified();
  emit dataChanged();
  emit operatorChanged();
  emit invertChanged();
  emit activeChanged();
}

bool Filter::isValidForBuild(const std::string& buildId) const {
  switch (mDescriptor.mType.mType) {
  case LiteralFilter:
  case BoxFilter:
  case SetFilter:
  case AllPartInstancesFilter:
  case AttributeValuesFilter:
  case DynamicAttributeValuesFilter:
  case RangeFilter:
  case BooleanFilter:
  case HasFieldFilter:
    return true;
  case PartInstancesListFilter:
    return buildId == mDescriptor.mDataBuild;
  default:
    return false;
  }
}

void Filter::setSensitiveToConfiguration(bool sensitive) {
  mSensitiveToConfiguration = sensitive;
  if (sensitive && mConfChangedSinceRequest) onConfChanged();
}

void Filter::updateFilter(bool* started) { updateAsyncDocument(false, started); }

void Filter::cancelFilterUpdate() { cancelAsyncDocumentUpdate(); }

bool Filter::onConfChanged() {
  mConfChangedSinceRequest = true;
  if (!mSensitiveToConfiguration) return false;
  updateAsyncDocument(true, nullptr);
  return true;
}

const ConfContext* Filter::getInheritedConfContext() const {
  return mParentSet ? mParentSet->getInheritedConfContext() : nullptr;
}

std::string Filter::getDebugIdString() const {
  std::string text = "Filter [" + std::to_string(mDescriptor.mType.mType) + "]";
  appendImplementationDebugStrings(text);
  return text;
}

void Filter::startRequest_impl() {
  mRequestError.clear();
  mConfChangedSinceRequest = false;
  startImplementationsUpdate();
}

void Filter::cancelRequest_impl() { cancelImplementationsUpdate(); }

void Filter::onImplementationDone(FilterImplementation* implementation) {
  QString error;
  implementation->getAndClearFilterResult(error);
  if (error.isEmpty()) return;
  if (!mRequestError.isEmpty()) mRequestError += QLatin1Char(',');
  mRequestError += error;
}

void Filter::onAllImplementationsDone() { onAsyncDocumentUpdateDone(mRequestError); }

// ---------------------------------------------------------------------------
// The stored form.

void Filter::filterToVariantMap(QVariantMap& map) const {
  map.insert(form::kVersion, sFilterModelVersion);
  map.insert(form::kType, static_cast<qlonglong>(mDescriptor.mType.mType));
  map.insert(form::kBuildId, QString::fromStdString(mDescriptor.mDataBuild));
  map.insert(form::kData, getFilterData());
  map.insert(form::kOperator, static_cast<qlonglong>(mDescriptor.mOperator));
  map.insert(form::kInverted, mDescriptor.mInverted);
  map.insert(form::kActive, mDescriptor.mActive);
  if (mDescriptor.mType.mType == SetFilter)
    map.insert(form::kSetType, static_cast<qlonglong>(mDescriptor.mType.mSetType));
}

bool Filter::filterFromVariantMap(const QVariantMap& map, bool newIds) {
  std::int64_t version = 0;
  if (!form::ReadInteger(map, form::kVersion, version)) return false;
  if (version > sFilterModelVersion) {
    LogQueryWarning("Fail to load Filter, incompatible version");
    return false;
  }
  if (newIds) mDescriptor.mId.createNewId();

  std::uint32_t type = NoFilter;
  if (!form::ReadUnsigned(map, form::kType, type)) return false;
  // A set holds filters: it reads no other kind of filter into itself.
  if (type != SetFilter && qobject_cast<const FilterSet*>(this)) return false;
  mDescriptor.mType.mType = type;
  if (type == SetFilter) {
    std::uint32_t setType = GenericSet;
    if (!form::ReadUnsigned(map, form::kSetType, setType)) return false;
    mDescriptor.mType.mSetType = static_cast<FilterSetType>(setType);
  }

  const std::string buildId = map.value(form::kBuildId).toString().toStdString();
  const auto data = map.constFind(form::kData);
  if (data == map.constEnd()) return false;
  // Older versions are small positive numbers; nothing else is migrated.
  const int storedVersion = version < 0 ? 0 : static_cast<int>(version);
  setFilterData(migrateFilter(*data, storedVersion), buildId);

  std::uint32_t filterOperator = Union;
  if (!form::ReadUnsigned(map, form::kOperator, filterOperator)) return false;
  setFilterOperator(static_cast<FilterOperator>(filterOperator));

  const auto inverted = map.constFind(form::kInverted);
  if (inverted == map.constEnd()) return false;
  setInverted(inverted->toBool());

  setFilterActive(map.value(form::kActive, true).toBool());
  return true;
}

QVariant Filter::migrateFilter(const QVariant& data, int version) const {
  // Version 1 kept a range filter as one flat list: attribute, value type
  // and the six values of its only range. A list of another length is
  // kept as stored; the backend then refuses it as invalid content.
  if (version != 1 || mDescriptor.mType.mType != RangeFilter ||
      data.userType() != QMetaType::QVariantList)
    return data;
  const QVariantList flat = data.toList();
  if (flat.size() != 8) return data;
  QVariantList range = flat.mid(2);
  range.append(true);
  return QVariantList{flat[0], flat[1], QVariant(QVariantList{QVariant(range)})};
}

} // namespace kv::client
