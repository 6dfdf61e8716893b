/*
 * Translates filters into Elasticsearch query maps. buildElasticQuery picks a builder by filter
 * type; the attribute builders look the name up in the dictionary, let wrapAttributeQuery lay the
 * frame and write their own clause at the insertion point it gives. buildMetaBlockQuery groups the
 * children of a block by nested path and calls buildElasticQuery again for them. A map left empty
 * with a true result asks for no restriction; a false result has its reason in mError, and the map
 * may be half written. mSensitiveToConfiguration is only switched on here, so one child that
 * depends on the configurations marks the whole query.
 */
#include <KevraneDBAdapter/MetadataFilterQueries.h>

#include <TaskCore/ConfQueries.h>
#include <TaskCore/CqlToElastic.h>
#include <TaskCore/Filter.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/QueryMapPath.h>

#include <QDateTime>
#include <QStringList>
#include <QVariant>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace kv::kvimpl {

namespace {

using tMap = MetadataFilterQueries::tMap;
using tList = MetadataFilterQueries::tList;
using tAttributeInfo = MetadataFilterQueries::tAttributeInfo;
using kv::client::EditListAtPath;
using kv::client::EditMapAtPath;
using kv::client::Filter;
using kv::client::FilterSet;

const char* const kAttributeNotAvailable = "FilterImplementationKevrane : Attribute not available";
const char* const kInvalidContent = "Invalid filter content";

bool fail(FilterQueryContext& context, const char* message) {
  context.mError = message;
  return false;
}

std::string attributeField(const QString& name) { return "metadata." + name.toStdString(); }

// Strings use the _raw subfield, other types the field itself: a STRING named Color gives
// metadata.Color._raw, an INTEGER named Count gives metadata.Count.
std::string exactField(const tAttributeInfo& attribute) {
  return attributeField(attribute.mName) + (attribute.mType == qz::qzVariant::STRING ? "._raw" : "");
}

// The dictionary's record of the attribute; without a dictionary no
// attribute is known.
const tAttributeInfo* lookUp(FilterQueryContext& context, const QString& name) {
  if (context.mDictionary == nullptr) {
    fail(context, kAttributeNotAvailable);
    return nullptr;
  }
  const tAttributeInfo& attribute = context.mDictionary->getAttributeInfo(name);
  if (attribute.mName != name) {
    fail(context, kAttributeNotAvailable);
    return nullptr;
  }
  return &attribute;
}

tList textList(const QStringList& texts) {
  tList list;
  list.reserve(static_cast<std::size_t>(texts.size()));
  for (const QString& text : texts) list.push_back(qz::qzVariant(text.toStdString()));
  return list;
}

tMap existsClause(const std::string& field) {
  tMap clause;
  EditMapAtPath(clause, "exists")["field"] = field;
  return clause;
}

// The bounds of one range: the lower bound first, each with its own
// inclusive flag.
template <class T>
void writeBounds(tMap& bounds, T a, T b, bool aInclusive, bool bInclusive, qz::qzVariant lowText,
                 qz::qzVariant highText) {
  // a and b come in either order, and each keeps its own flag and text: a = 10 inclusive with b =
  // 3 exclusive gives gt 3 and lte 10. lowText is therefore the text of a, not necessarily of the
  // smaller end.
  if (a < b) {
    bounds[aInclusive ? "gte" : "gt"] = std::move(lowText);
    bounds[bInclusive ? "lte" : "lt"] = std::move(highText);
  } else {
    bounds[bInclusive ? "gte" : "gt"] = std::move(highText);
    bounds[aInclusive ? "lte" : "lt"] = std::move(lowText);
  }
}

// Whole seconds since 1970 as the ISO text of their UTC date-time; false
// when the milliseconds overflow or the date has no ISO text.
bool isoDate(std::int64_t seconds, std::int64_t& msecs, QString& text) {
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 1000;
  // Tested before the multiplication, because signed overflow is undefined; the largest magnitude
  // let through is 9223372036854775 seconds.
  if (seconds > kLimit || seconds < -kLimit) return false;
  msecs = seconds * 1000;
  const QDateTime date = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
  if (!date.isValid()) return false;
  text = date.toString(Qt::ISODate);
  return !text.isEmpty();
}

} // namespace

// Lays the frame of an attribute's query and points insertion at the map for the caller's clause:
// bool/filter for a top-level attribute, the query of a nested clause otherwise. insertion points
// into out, so out must not be cleared or moved before the clause is written.
bool MetadataFilterQueries::wrapAttributeQuery(FilterQueryContext& context, tMap& out, bool skipNesting,
                                               tMap*& insertion, const tAttributeInfo& attribute) {
  // Clauses under filter do not score in Elasticsearch; match_all gives the hits one common score.
  EditMapAtPath(out, "bool/must/match_all");
  tMap& filter = EditMapAtPath(out, "bool/filter");
  insertion = &filter;
  if (attribute.mNestedPath.empty() || skipNesting) return true;
  tMap& nested = EditMapAtPath(filter, "nested");
  nested["path"] = attribute.mNestedPath;
  tMap& query = EditMapAtPath(nested, "query");
  insertion = &query;
  // The condition on the configurations goes inside the nested query, to hold for the same nested
  // object as the caller's clause, which is written wherever insertion points after the call.
  if (!attribute.mApplicableEffectivities.empty()) {
    context.mSensitiveToConfiguration = true;
    kv::conf::ComputeConfMatchQuery(context.mConfs, attribute.mNestedPath, query, insertion,
                                    &attribute.mApplicableEffectivities);
  }
  return true;
}

bool MetadataFilterQueries::buildAttributeValuesQuery(FilterQueryContext& context, const Filter& filter,
                                                      tMap& out, bool skipNesting) {
  const QVariant& data = filter.getFilterData();
  QString name;
  QStringList exact;
  QStringList fullText;
  if (filter.getFilterType().mType == Filter::AttributeValuesFilter) {
    // In an AttributeValuesFilter the name comes first and the exact values follow; an empty list
    // or name restricts nothing.
    const QStringList list = data.toStringList();
    if (list.isEmpty()) return true;
    name = list.front();
    exact = list.mid(1);
  } else {
    name = Filter::DynamicAttrFilterHelper::GetAttributeName(data);
    exact = Filter::DynamicAttrFilterHelper::GetExactTextValues(data);
    fullText = Filter::DynamicAttrFilterHelper::GetFullTextSeachValues(data);
  }
  if (name.isEmpty()) return true;
  const tAttributeInfo* attribute = lookUp(context, name);
  if (attribute == nullptr) return false;
  tMap* insertion = nullptr;
  wrapAttributeQuery(context, out, skipNesting, insertion, *attribute);

  // Written even without exact values: a terms clause with an empty list matches nothing, so the
  // full texts then decide alone, and a filter with neither selects nothing.
  tMap values;
  EditMapAtPath(values, "bool/must/match_all");
  EditMapAtPath(values, "bool/filter/terms")[exactField(*attribute)] = textList(exact);
  if (fullText.isEmpty()) {
    *insertion = std::move(values);
    return true;
  }
  // Alternatives: the exact values or any one of the texts is enough, since a bool with only
  // should clauses needs one of them to match.
  tList& either = EditListAtPath(*insertion, "bool/should");
  either.reserve(static_cast<std::size_t>(fullText.size()) + 1);
  either.push_back(std::move(values));
  for (const QString& text : fullText) {
    tMap query;
    kv::client::CqlToElastic::BuildTextQuery(attributeField(name), text, kv::client::CqlToElastic::FilterQuery,
                                             query, nullptr, true);
    either.push_back(std::move(query));
  }
  return true;
}

// The data is the name, the type's name and a list of ranges, each holding two ends and their two
// inclusive flags. The ranges are alternatives under should.
bool MetadataFilterQueries::buildRangeQuery(FilterQueryContext& context, const Filter& filter, tMap& out,
                                            bool skipNesting) {
  const QVariantList data = filter.getFilterData().toList();
  if (data.size() != 3) return fail(context, kInvalidContent);
  const qz::qzVariant::Type type =
      kv::client::AttributesDictionnaryInterface::AttributeTypeFromString(data[1].toString());
  if (type == qz::qzVariant::UNKNOWN) return fail(context, "invalid filter content");
  const QString name = data[0].toString();
  const tAttributeInfo* attribute = lookUp(context, name);
  if (attribute == nullptr) return false;
  tMap* insertion = nullptr;
  wrapAttributeQuery(context, out, skipNesting, insertion, *attribute);
  // The ends were stored for the type named in the filter; read as another type they would mean
  // something else.
  if (type != attribute->mType) return fail(context, "Attribute type has changed");

  tList& ranges = EditListAtPath(*insertion, "bool/should");
  ranges.clear();
  const std::string field = attributeField(name);
  for (const QVariant& entry : data[2].toList()) {
    const QVariantList range = entry.toList();
    // Four values make a range; a shorter one would be read past its end.
    if (range.size() < 4) return fail(context, kInvalidContent);
    const bool aInclusive = range[2].toBool();
    const bool bInclusive = range[3].toBool();
    tMap bounds;
    switch (type) {
    case qz::qzVariant::INTEGER: {
      const qlonglong a = range[0].toLongLong();
      const qlonglong b = range[1].toLongLong();
      writeBounds(bounds, a, b, aInclusive, bInclusive, qz::qzVariant(std::int64_t{a}),
                  qz::qzVariant(std::int64_t{b}));
      break;
    }
    case qz::qzVariant::REAL: {
      const double a = range[0].toDouble();
      const double b = range[1].toDouble();
      // JSON writes NaN as null, which Elasticsearch reads as an open bound.
      if (std::isnan(a) || std::isnan(b)) return fail(context, kInvalidContent);
      writeBounds(bounds, a, b, aInclusive, bInclusive, qz::qzVariant(a), qz::qzVariant(b));
      break;
    }
    case qz::qzVariant::DATETIME: {
      std::int64_t a = 0;
      std::int64_t b = 0;
      QString aText;
      QString bText;
      if (!isoDate(range[0].toLongLong(), a, aText) || !isoDate(range[1].toLongLong(), b, bText))
        return fail(context, kInvalidContent);
      writeBounds(bounds, a, b, aInclusive, bInclusive, qz::qzVariant(aText.toStdString()),
                  qz::qzVariant(bText.toStdString()));
      // Names the format of the texts above, so their reading does not hang on the field's own
      // date format.
      bounds["format"] = "date_optional_time";
      break;
    }
    default:
      return fail(context, "Range filter not supported for this attribute");
    }
    tMap clause;
    EditMapAtPath(clause, "range")[field] = std::move(bounds);
    ranges.push_back(std::move(clause));
  }
  return true;
}

bool MetadataFilterQueries::buildBooleanQuery(FilterQueryContext& context, const Filter& filter, tMap& out,
                                              bool skipNesting) {
  const QVariantList data = filter.getFilterData().toList();
  if (data.size() != 2) return fail(context, kInvalidContent);
  const tAttributeInfo* attribute = lookUp(context, data[0].toString());
  if (attribute == nullptr) return false;
  tMap* insertion = nullptr;
  wrapAttributeQuery(context, out, skipNesting, insertion, *attribute);
  // toBool follows Qt's rules: of texts, an empty one, 0 and false count as false, the rest as
  // true.
  EditMapAtPath(*insertion, "term")[attributeField(attribute->mName)] = data[1].toBool();
  return true;
}

bool MetadataFilterQueries::buildHasFieldQuery(FilterQueryContext& context, const Filter& filter, tMap& out,
                                               bool skipNesting) {
  const QVariantList data = filter.getFilterData().toList();
  if (data.size() != 1) return fail(context, kInvalidContent);
  const tAttributeInfo* attribute = lookUp(context, data[0].toString());
  if (attribute == nullptr) return false;
  tMap* insertion = nullptr;
  wrapAttributeQuery(context, out, skipNesting, insertion, *attribute);
  EditMapAtPath(*insertion, "exists")["field"] = exactField(*attribute);
  return true;
}

bool MetadataFilterQueries::buildElasticQuery(FilterQueryContext& context, const Filter& filter, tMap& out,
                                              bool skipNesting) {
  out.clear();
  const Filter::FilterType type = filter.getFilterType();
  switch (type.mType) {
  case Filter::LiteralFilter: {
    const QString text = filter.getFilterData().toString();
    if (text.isEmpty()) return true;
    // The prefix is the one attributeField puts before names, so typed queries and attribute
    // filters reach the same fields.
    kv::client::CqlToElastic translator(context.mDictionary, QStringLiteral("metadata."), context.mConfs);
    if (!translator.fromCQLQuery(text, kv::client::CqlToElastic::FilterQuery, out)) {
      context.mError = translator.lastError().toStdString();
      return false;
    }
    if (translator.isLastQuerySensitiveToConfiguration()) context.mSensitiveToConfiguration = true;
    return true;
  }
  case Filter::SetFilter: {
    const auto* set = dynamic_cast<const FilterSet*>(&filter);
    // The type and the class must both agree. An AttributeValuesSet is understood only as a child
    // of a MetaBlockSet, so on its own it fails here.
    if (set == nullptr || type.mSetType != Filter::MetaBlockSet) return fail(context, "Unexpected filter set");
    if (set->getFilters().empty()) return true;
    tList must;
    tList mustNot;
    if (!buildMetaBlockQuery(context, *set, must, mustNot)) return false;
    if (!must.empty()) EditListAtPath(out, "bool/must") = std::move(must);
    if (!mustNot.empty()) EditListAtPath(out, "bool/must_not") = std::move(mustNot);
    return true;
  }
  case Filter::AttributeValuesFilter:
  case Filter::DynamicAttributeValuesFilter:
    return buildAttributeValuesQuery(context, filter, out, skipNesting);
  case Filter::RangeFilter:
    return buildRangeQuery(context, filter, out, skipNesting);
  case Filter::BooleanFilter:
    return buildBooleanQuery(context, filter, out, skipNesting);
  case Filter::HasFieldFilter:
    return buildHasFieldQuery(context, filter, out, skipNesting);
  default:
    return fail(context, "unhandled filter type");
  }
}

// Gives the name buildMetaBlockQuery groups by; an empty name makes it pass over the child.
QString MetadataFilterQueries::getFilterAttributeName(const Filter& filter) {
  const Filter::FilterType type = filter.getFilterType();
  const QVariant& data = filter.getFilterData();
  switch (type.mType) {
  case Filter::SetFilter:
    if (type.mSetType == Filter::MetaBlockSet) return FilterSet::AttributeFilterHelper::GetAttributeName(data);
    if (type.mSetType == Filter::AttributeValuesSet) {
      const QVariantList list = data.toList();
      return list.isEmpty() ? QString() : list.front().toString();
    }
    return QString();
  case Filter::AttributeValuesFilter:
  case Filter::BooleanFilter:
  case Filter::HasFieldFilter: {
    const QVariantList list = data.toList();
    return list.isEmpty() ? QString() : list.front().toString();
  }
  case Filter::DynamicAttributeValuesFilter:
    return Filter::DynamicAttrFilterHelper::GetAttributeName(data);
  case Filter::RangeFilter: {
    // The same conditions as in buildRangeQuery: a range with a wrong count or an unknown type is
    // ignored inside a block, while on its own it fails.
    const QVariantList list = data.toList();
    if (list.size() != 3 ||
        kv::client::AttributesDictionnaryInterface::AttributeTypeFromString(list[1].toString()) ==
            qz::qzVariant::UNKNOWN)
      return QString();
    return list[0].toString();
  }
  default:
    return QString();
  }
}

// A child that is not inverted states what to leave out. An active one asking for the string Color
// to be Red puts its terms clause under must_not and the existence of Color under must, so a blue
// element stays while a red one and one without Color go. Inverted, the terms clause goes under
// must and only red elements stay.
bool MetadataFilterQueries::buildMetaBlockQuery(FilterQueryContext& context, const FilterSet& set, tList& must,
                                                tList& mustNot) {
  // attribute is that of the first child on the path and speaks for the whole group:
  // IndexInformationReader gives the records of one nested path the same effectivities.
  struct Group {
    const tAttributeInfo* attribute;
    std::vector<const Filter*> children;
  };
  // By nested path in byte order, the top level (empty path) first.
  std::map<std::string, Group> groups;
  for (const Filter* child : set.getFilters()) {
    const QString name = getFilterAttributeName(*child);
    if (name.isEmpty()) continue;
    const tAttributeInfo* attribute = lookUp(context, name);
    // Looked up before the test for activity, so an inactive child with an unknown attribute still
    // fails the block.
    if (attribute == nullptr) return false;
    if (!attribute->mApplicableEffectivities.empty()) context.mSensitiveToConfiguration = true;
    groups.try_emplace(attribute->mNestedPath, Group{attribute, {}}).first->second.children.push_back(child);
  }

  // The clause of an active child, nesting left to its group.
  const auto childClause = [&context](const Filter& child, tMap& clause) {
    // An inactive child succeeds with an empty clause, which the loop below passes over.
    return !child.isFilterActive() || buildElasticQuery(context, child, clause, true);
  };
  for (const auto& [path, group] : groups) {
    tList* groupMust = &must;
    tList* groupMustNot = &mustNot;
    if (!path.empty()) {
      // One nested clause for the whole group makes its conditions hold for the same nested
      // object; with a clause per child, different objects could each meet one. The references
      // taken here stay good because must itself grows only at the next group.
      tMap& clause = must.push_back(tMap()).editMap();
      EditMapAtPath(clause, "bool/must/match_all");
      tMap& nested = EditMapAtPath(clause, "bool/filter/nested");
      nested["path"] = path;
      tMap& query = EditMapAtPath(nested, "query");
      tMap* insertion = &query;
      const std::set<std::string>& keys = group.attribute->mApplicableEffectivities;
      if (!keys.empty()) {
        context.mSensitiveToConfiguration = true;
        kv::conf::ComputeConfMatchQuery(context.mConfs, path, query, insertion, &keys);
      }
      groupMust = &EditListAtPath(*insertion, "bool/must");
      groupMustNot = &EditListAtPath(*insertion, "bool/must_not");
    }
    for (const Filter* child : group.children) {
      const Filter::FilterType type = child->getFilterType();
      const std::string existence = attributeField(getFilterAttributeName(*child)) + "._raw";
      switch (type.mType) {
      case Filter::AttributeValuesFilter:
      case Filter::DynamicAttributeValuesFilter:
      case Filter::RangeFilter:
      case Filter::BooleanFilter: {
        // A name without values asks nothing here. Built anyway, its terms clause would match
        // nothing and the existence clause would still drop elements without the attribute.
        if (type.mType == Filter::AttributeValuesFilter && child->getFilterData().toList().size() < 2) break;
        tMap clause;
        if (!childClause(*child, clause)) return false;
        if (clause.empty()) break;
        if (child->isInverted()) {
          groupMust->push_back(std::move(clause));
        } else {
          groupMustNot->push_back(std::move(clause));
          // must_not alone would let through elements that lack the attribute.
          groupMust->push_back(existsClause(existence));
        }
        break;
      }
      // No extra existence clause: the clause itself is the test, so a plain child keeps elements
      // without the attribute and an inverted one those with it.
      case Filter::HasFieldFilter: {
        tMap clause;
        if (!childClause(*child, clause)) return false;
        if (clause.empty()) break;
        (child->isInverted() ? groupMust : groupMustNot)->push_back(std::move(clause));
        break;
      }
      case Filter::SetFilter: {
        // The set's values filters are alternatives, and their clauses are joined under should
        // before the whole is required or excluded.
        const auto* values = dynamic_cast<const FilterSet*>(child);
        if (values == nullptr || type.mSetType != Filter::AttributeValuesSet ||
            child->getFilterData().toList().isEmpty())
          break;
        tMap either;
        tList& clauses = EditListAtPath(either, "bool/should");
        for (const Filter* member : values->getFilters()) {
          if (member->getFilterType().mType != Filter::AttributeValuesFilter) continue;
          tMap clause;
          if (!childClause(*member, clause)) return false;
          if (!clause.empty()) clauses.push_back(std::move(clause));
        }
        // The name comes from the first member, not from the set's own data that grouped it, so a
        // set without members fails.
        const QString firstName =
            values->getFilters().empty() ? QString() : getFilterAttributeName(*values->getFilters().front());
        if (firstName.isEmpty()) return fail(context, "Fail to retrieve attribute name of sub filter");
        if (child->isInverted()) {
          groupMust->push_back(std::move(either));
        } else {
          groupMustNot->push_back(std::move(either));
          groupMust->push_back(existsClause(attributeField(firstName) + "._raw"));
        }
        break;
      }
      default:
        break;
      }
    }
  }
  return true;
}

} // namespace kv::kvimpl
