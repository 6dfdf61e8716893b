#pragma once

#include <KevraneDBAdapter/FilterQueryContext.h>
#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

#include <TaskCore/AttributesDictionnaryInterface.h>

#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <QString>

namespace kv::client {
class Filter;
class FilterSet;
} // namespace kv::client

namespace kv::kvimpl {

/// The Elasticsearch queries of the metadata filters (literal queries,
/// attribute values, ranges, booleans, attribute presence and meta-blocks)
/// over the build's metadata documents: "metadata." fields, "._raw" for
/// exact text, nested queries for nested attributes filtered by the active
/// configurations.
///
/// Every builder returns true on success and, on failure, false with one
/// English message in the context. Stateless; they run on the thread that
/// owns the filters, and read the filters through their const interface.
/// `skipNesting` is true for the children of a meta-block, whose nesting
/// the meta-block does once per nested path.
class KEVRANEDBADAPTER_EXPORT MetadataFilterQueries {
public:
  using tMap = qz::qzVariant::qzVariantMapImpl;
  using tList = qz::qzVariant::qzVariantListImpl;
  using tAttributeInfo = kv::client::AttributesDictionnaryInterface::AttributeInfo;

  /// Empties `out`, then builds the filter's query into it (an empty map
  /// for an empty literal query or an empty meta-block).
  static bool buildElasticQuery(FilterQueryContext& context, const kv::client::Filter& filter, tMap& out,
                                bool skipNesting);
  /// The attribute frame in `out`; `insertion` points where the attribute's
  /// clause goes. Always true.
  static bool wrapAttributeQuery(FilterQueryContext& context, tMap& out, bool skipNesting, tMap*& insertion,
                                 const tAttributeInfo& attribute);
  static bool buildAttributeValuesQuery(FilterQueryContext& context, const kv::client::Filter& filter,
                                        tMap& out, bool skipNesting);
  static bool buildRangeQuery(FilterQueryContext& context, const kv::client::Filter& filter, tMap& out,
                              bool skipNesting);
  static bool buildBooleanQuery(FilterQueryContext& context, const kv::client::Filter& filter, tMap& out,
                                bool skipNesting);
  static bool buildHasFieldQuery(FilterQueryContext& context, const kv::client::Filter& filter, tMap& out,
                                 bool skipNesting);
  /// Appends the clauses of the meta-block's children to `must` and
  /// `mustNot`, grouped by nested path.
  static bool buildMetaBlockQuery(FilterQueryContext& context, const kv::client::FilterSet& set, tList& must,
                                  tList& mustNot);
  /// The attribute the filter applies to, or an empty text.
  static QString getFilterAttributeName(const kv::client::Filter& filter);
};

} // namespace kv::kvimpl
