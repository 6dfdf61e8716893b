/*
 * Turns a client filter into the binary parameters of a server-side SQL function and hands them to
 * FilterManager to be run. onStartImpl drives the path: BuildSqlFunctionParameters gathers
 * configuration data in a FilterQueryContext, buildSqlParameters picks an encoder by filter type,
 * and the encoded vectors go to onFilterUpdate. GetSqlFunctionName makes the matching choice of
 * function, so the two switches have to agree on each type. An encoding error skips the queue and
 * is stored as the result, which the owner reads once through getAndClearFilterResult. The
 * constructor and destructor register and deregister the object with the manager, so a manager
 * must exist before a filter implementation is built.
 */
#include <KevraneDBAdapter/FilterImplementationKevrane.h>
#include <KevraneDBAdapter/MixArray.h>
#include <KevraneDBAdapter/FilterQueryContext.h>
#include <KevraneDBAdapter/MetadataFilterQueries.h>

#include <TaskCore/AttributesDictionnaryInterface.h>
#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/ConfQueries.h>

#include <JsonKit/Json2Variant.h>

#include <qzSystem/qzIoDeviceByteContainer.h>

#include <QVariantList>

#include <algorithm>
#include <cstring>

namespace kv::kvimpl {

using kv::client::Filter;

namespace {

constexpr const char* kInternalRangeName = "obbdiagonalsquared";
// Largest id kept, 1073741823, or thirty one-bits; partInstanceParameters drops larger ones
// because the mix array needs the bits above for its own marks.
constexpr std::uint32_t kMaxPartInstanceId = 0x3fffffffu;

void appendBytes(std::vector<char>& out, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  out.insert(out.end(), bytes, bytes + size);
}

// Copies the four bytes as they lie in memory, so the byte order is that of the host.
void appendFloat(std::vector<char>& out, float value) {
  static_assert(sizeof(float) == 4);
  appendBytes(out, &value, 4);
}

// Eight entries become three parameters: entries 0 to 5 as 24 bytes of floats, entry 6 as one byte
// holding 0 or 1, entry 7 as a 4-byte float. Empty data is valid and gives no parameters at all;
// another size is an error.
bool boxParameters(const QVariantList& data, FilterImplementationKevrane::tParameters& parameters,
                   FilterQueryContext& context) {
  parameters.clear();
  if (data.isEmpty()) return true;
  if (data.size() != 8) {
    context.mError = "Invalid box filter";
    return false;
  }
  std::vector<char> box;
  for (int i = 0; i < 6; ++i) appendFloat(box, data[i].toFloat());
  parameters.push_back(std::move(box));
  parameters.push_back({data[6].toBool() ? char(1) : char(0)});
  std::vector<char> unit;
  appendFloat(unit, data[7].toFloat());
  parameters.push_back(std::move(unit));
  return true;
}

// Encodes the ids as one parameter. For 7, 3, 7 and 0x40000000 the list becomes 3, 7: the last id
// is over the limit and the second 7 is a duplicate. An empty list still yields one parameter,
// unlike an empty box.
void partInstanceParameters(const QVariantList& data, FilterImplementationKevrane::tParameters& parameters) {
  std::vector<std::uint32_t> ids;
  ids.reserve(std::size_t(data.size()));
  for (const QVariant& value : data) {
    const std::uint32_t id = value.toUInt();
    if (id <= kMaxPartInstanceId) ids.push_back(id);
  }
  // unique only removes neighbours that are equal, so the sort has to come first.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  // Sorted, without duplicates and below the range bit: always encodable.
  std::vector<std::int32_t> mix;
  EncodeMixArray(ids.begin(), ids.end(), mix);
  std::vector<char> bytes(mix.size() * 4);
  if (!mix.empty()) std::memcpy(bytes.data(), mix.data(), bytes.size());
  parameters.clear();
  parameters.push_back(std::move(bytes));
}

// Expects the three entries that buildSqlParameters has checked: the range name, a type name and
// the list of ranges. The output is assigned only after the whole list has passed, so an error
// leaves parameters as they were.
bool internalRangeParameters(const QVariantList& data, FilterImplementationKevrane::tParameters& parameters,
                             FilterQueryContext& context) {
  if (data[0].toString() != QLatin1String(kInternalRangeName)) {
    context.mError = "unknown internal range type";
    return false;
  }
  std::vector<char> floats;
  for (const QVariant& entry : data[2].toList()) {
    const QVariantList range = entry.toList();
    // Ranges come from stored documents: one too short to hold its bounds
    // and flags is refused rather than read past.
    if (range.size() < 4) {
      context.mError = "Invalid filter content";
      return false;
    }
    const float a = range[0].toFloat();
    const float b = range[1].toFloat();
    const float first = range[2].toBool() ? 1.0f : 0.0f;
    const float second = range[3].toBool() ? 1.0f : 0.0f;
    // The lower bound is written first and each flag travels with its bound. The range 5, 2, true,
    // false is stored as 2, 5, 0, 1, while 2, 5, true, false stays 2, 5, 1, 0.
    if (b > a) {
      for (float v : {a, b, first, second}) appendFloat(floats, v);
    } else {
      for (float v : {b, a, second, first}) appendFloat(floats, v);
    }
  }
  parameters.clear();
  // The name is sent without its terminating zero, since the vector carries its own length.
  parameters.emplace_back(kInternalRangeName, kInternalRangeName + std::strlen(kInternalRangeName));
  parameters.push_back(std::move(floats));
  return true;
}

// Builds the metadata query as a map and serializes it to JSON text, sent as a single parameter.
// An empty query counts as success and leaves parameters untouched, so the caller should pass in
// an empty vector.
bool jsonParameters(FilterQueryContext& context, const Filter& filter,
                    FilterImplementationKevrane::tParameters& parameters) {
  MetadataFilterQueries::tMap query;
  if (!MetadataFilterQueries::buildElasticQuery(context, filter, query, false)) return false;
  if (query.empty()) return true;
  std::vector<char> text;
  qz::qzIoDeviceByteContainer<std::vector<char>> device(text);
  if (!qz::json::Json2Variant::Convert(query, &device, false)) {
    context.mError = "variant to json conversion error";
    return false;
  }
  parameters.clear();
  parameters.push_back(std::move(text));
  return true;
}

bool buildSqlParameters(FilterQueryContext& context, const Filter& filter,
                        FilterImplementationKevrane::tParameters& parameters) {
  const Filter::FilterType type = filter.getFilterType();
  switch (type.mType) {
  case Filter::BoxFilter: return boxParameters(filter.getFilterData().toList(), parameters, context);
  case Filter::SetFilter:
    if (type.mSetType != Filter::MetaBlockSet) {
      context.mError = "Unexpected filter set";
      return false;
    }
    return jsonParameters(context, filter, parameters);
  case Filter::PartInstancesListFilter:
    partInstanceParameters(filter.getFilterData().toList(), parameters);
    return true;
  case Filter::AllPartInstancesFilter: parameters.clear(); return true;
  case Filter::RangeFilter: {
    const QVariantList data = filter.getFilterData().toList();
    // This check also covers the indexing of entries 0 and 2 in internalRangeParameters.
    if (data.size() != 3) {
      context.mError = "Invalid filter content";
      return false;
    }
    // A type name the dictionary code recognizes means a range on a metadata attribute, which goes
    // the JSON way. An unknown one leaves only the internal range, whose name is then verified.
    if (kv::client::AttributesDictionnaryInterface::AttributeTypeFromString(data[1].toString()) !=
        qz::qzVariant::UNKNOWN)
      return jsonParameters(context, filter, parameters);
    return internalRangeParameters(data, parameters, context);
  }
  case Filter::LiteralFilter:
  case Filter::AttributeValuesFilter:
  case Filter::DynamicAttributeValuesFilter:
  case Filter::BooleanFilter:
  case Filter::HasFieldFilter: return jsonParameters(context, filter, parameters);
  default: context.mError = "unhandled filter type"; return false;
  }
}

} // namespace

FilterImplementationKevrane::FilterImplementationKevrane(
    kv::client::ImplementableObject<kv::client::FilterImplementation>* owner, Filter::FilterType type)
    : kv::client::FilterImplementation(owner), mFilterType(type) {
  // Registration asks this object for its SQL function name, which depends on mFilterType, so it
  // must stay after the member is initialized.
  FilterManager::Edit()->onFilterCreated(this);
}

// The copy takes over the server-side id and the last result, but the base class gives it a serial
// number of its own.
FilterImplementationKevrane::FilterImplementationKevrane(const FilterImplementationKevrane& other)
    : kv::client::FilterImplementation(other), FilterManager::ReferencedObjectInterface(other),
      mFilterType(other.mFilterType), mResult(other.mResult) {}

FilterImplementationKevrane::~FilterImplementationKevrane() {
  // The manager may already be gone when a filter is destroyed; Edit then returns null and there
  // is nothing to deregister from.
  if (FilterManager* manager = FilterManager::Edit()) manager->onFilterDeleted(this);
}

std::string FilterImplementationKevrane::getImplementationDebugString() const {
  return getServerSideIdDebugString();
}

// Swapping empties mResult, so a second call returns an empty string.
void FilterImplementationKevrane::getAndClearFilterResult(QString& error) {
  error.clear();
  error.swap(mResult);
}

// A filter refers to no other object, so its tasks wait for no dependencies.
void FilterImplementationKevrane::appendReferencedObjects(tReferencedObjectCstVector&, const tLiveSet&) const {}

std::string FilterImplementationKevrane::getSqlFunctionName() const { return GetSqlFunctionName(mFilterType); }

// Returns an empty name for a type without a function, including a set other than MetaBlockSet.
std::string FilterImplementationKevrane::GetSqlFunctionName(Filter::FilterType type) {
  switch (type.mType) {
  case Filter::LiteralFilter:
  case Filter::AttributeValuesFilter:
  case Filter::DynamicAttributeValuesFilter:
  case Filter::BooleanFilter:
  case Filter::HasFieldFilter: return "filters_metadataelasticsearch";
  case Filter::BoxFilter: return "filters_3dbox";
  case Filter::SetFilter: return type.mSetType == Filter::MetaBlockSet ? "filters_metadataelasticsearch" : "";
  case Filter::PartInstancesListFilter: return "filters_partinstanceidmixarray";
  case Filter::AllPartInstancesFilter: return "filters_allpartinstances";
  case Filter::RangeFilter: return "filters_range";
  default: return std::string();
  }
}

// The filter must not be null. Configurations are extracted only when both an inherited context
// and the configuration list are present; otherwise the list stays empty. On failure sensitive is
// not written.
bool FilterImplementationKevrane::BuildSqlFunctionParameters(
    const kv::client::AttributesDictionnaryInterface* dictionary, const Filter* filter, tParameters& parameters,
    QString& error, bool* sensitive, const std::map<std::string, kv::conf::ConfInformation>* confInformations) {
  kv::conf::tConfEffectivityList confs;
  if (const kv::client::ConfContext* context = filter->getInheritedConfContext(); context && confInformations)
    kv::conf::ExtractConfFromConfCtx(*context, *confInformations, confs);
  FilterQueryContext context;
  // The context only borrows confs, which therefore has to live until the encoding below is
  // finished.
  context.mConfs = &confs;
  context.mDictionary = dictionary;
  if (buildSqlParameters(context, *filter, parameters)) {
    if (sensitive) *sensitive = context.mSensitiveToConfiguration;
    return true;
  }
  // onStartImpl recognizes a failure by a non-empty text, so an encoder that fails without a
  // message still needs one here.
  if (context.mError.empty()) context.mError = "unknown error";
  error = QString::fromUtf8(context.mError.data(), int(context.mError.size()));
  return false;
}

// A missing filter, or one not valid for the current build, is still sent, with no parameters, so
// that the request completes through the normal task path.
void FilterImplementationKevrane::onStartImpl() {
  QString error;
  tParameters parameters;
  Filter* filter = getFilter();
  FilterManager* manager = FilterManager::Edit();
  if (filter && filter->isValidForBuild(manager->getBuildId())) {
    // The services' getters are not const although they change nothing the
    // manager relies on.
    auto* services = const_cast<kv::client::CommonServicesInterface*>(manager->getCommonService());
    const std::map<std::string, kv::conf::ConfInformation>* confs = services ? &services->getStaticConfList() : nullptr;
    const kv::client::AttributesDictionnaryInterface* dictionary =
        services ? services->getAttributesDictionnary() : nullptr;
    bool sensitive = false;
    if (BuildSqlFunctionParameters(dictionary, filter, parameters, error, &sensitive, confs))
      filter->setSensitiveToConfiguration(sensitive);
  }
  if (!error.isEmpty()) {
    // An update from an earlier start may still be queued or running; it is canceled first so that
    // its outcome does not replace this error.
    manager->onFilterCanceled(this);
    mResult = error;
    notifyImplementationDone();
    return;
  }
  manager->onFilterUpdate(this, parameters, filter && filter->isInverted());
}

void FilterImplementationKevrane::onCancelImpl() { FilterManager::Edit()->onFilterCanceled(this); }

void FilterImplementationKevrane::setResult(QString& result) {
  // The result is stored before the notification, so that whoever is notified can already fetch
  // it. The caller's string receives the previous result.
  mResult.swap(result);
  notifyImplementationDone();
}

} // namespace kv::kvimpl
