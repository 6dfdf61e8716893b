#pragma once

#include <TaskCore/ConfInformation.h>
#include <TaskCore/TaskCoreExport.h>

#include <qzSystem/qzVariantMapImpl.h>

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <string>

namespace qz {
class CQLClause;
class qzCQLParser;
} // namespace qz

namespace kv::client {

class AttributesDictionnaryInterface;

/// Turns a search of the CQL syntax into an Elasticsearch query (a variant
/// map, or compact JSON), resolving attribute names through the dictionary,
/// wrapping nested attributes into nested queries filtered by the active
/// configurations, and recording the text patterns it searched; also
/// rewrites a query between attribute labels and database names, and marks
/// the hits of searched patterns in result fragments.
///
/// Neither the dictionary nor the configuration list is owned; both may be
/// null and must outlive the translator. One thread at a time; each
/// translation starts from a clean state. The CQL parser admits one parse
/// at a time in the whole process, so a translation that meets another one
/// running elsewhere fails as a syntax error.
class TASKCORE_EXPORT CqlToElastic {
public:
  enum Mode : std::int32_t {
    /// Metadata filters: phrase queries, plus a wildcard query when needed.
    FilterQuery = 0,
    /// Scored searches: as FilterQuery, plus a scoring phrase query.
    SearchQuery = 1,
    /// The query given for highlighting: every word on the unigram field.
    HighlightQuery = 2
  };
  /// Per Elasticsearch field, the text patterns searched in it.
  using tTextValidationQueries = std::map<std::string, QStringList>;

  CqlToElastic(const AttributesDictionnaryInterface* dictionary, const QString& fieldPrefix,
               const kv::conf::tConfEffectivityList* confEffectivities);
  ~CqlToElastic();
  CqlToElastic(const CqlToElastic&) = delete;
  CqlToElastic& operator=(const CqlToElastic&) = delete;

  /// False with lastError (empty for an empty query) when the query does not
  /// translate; `query` is cleared first either way.
  bool fromCQLQuery(const QString& cql, Mode mode, qz::qzVariant::qzVariantMapImpl& query);
  /// The translation as compact JSON (keys in byte order); `json` changes
  /// only on success.
  bool fromCQLQueryToEsPgFdwQuery(const QString& cql, Mode mode, QString& json);
  /// Rewrites the attribute names of the query into database names
  /// (`toDatabaseNames`) or display labels. `out` is the query itself when
  /// the query is empty or the rewriting fails.
  bool translateCqlKeys(const QString& cql, QString& out, bool toDatabaseNames);

  bool isLastQuerySensitiveToConfiguration() const { return mSensitiveToConfiguration; }
  QString lastError() const { return mLastError; }
  const tTextValidationQueries& getTextValidationQueries() const { return mTextValidationQueries; }

  /// The free-text query of `text` on `field` into `out`; its pattern goes
  /// to `validation` when given. `forceWildcard` adds the wildcard query
  /// whatever the text.
  static void BuildTextQuery(const std::string& field, const QString& text, Mode mode,
                             qz::qzVariant::qzVariantMapImpl& out, tTextValidationQueries* validation,
                             bool forceWildcard);
  /// Appends to `out` each fragment that a pattern hits, HTML-escaped, with
  /// "<h>" and "</h>" around every run of hit characters. A pattern whose
  /// matching reaches the matcher's limits hits nothing.
  static void HighlightValues(const QStringList& fragments, const QStringList& patterns, QStringList& out);

  /// Scope clauses nest at most this deep; a deeper query is refused, so
  /// that neither the translation nor the query it makes runs out of stack.
  static constexpr int kMaxDepth = 512;

private:
  bool translateClause(const qz::CQLClause* clause, qz::qzVariant::qzVariantMapImpl& out, int depth);
  bool translateSearchClause(const qz::CQLClause* clause, qz::qzVariant::qzVariantMapImpl& out);
  bool translateBareTerm(const QString& term, qz::qzVariant::qzVariantMapImpl& out);
  bool writeClauseText(const qz::CQLClause* clause, bool toDatabaseNames, QString& text, int depth) const;

  std::unique_ptr<qz::qzCQLParser> mParser;
  const AttributesDictionnaryInterface* mAttributeDict;
  const kv::conf::tConfEffectivityList* mConfEffectivities;
  tTextValidationQueries mTextValidationQueries;
  QString mFieldPrefix;
  QString mLastError;
  Mode mMode = FilterQuery;
  std::unique_ptr<std::string> mNestedPath;
  bool mSensitiveToConfiguration = false;
};

} // namespace kv::client
