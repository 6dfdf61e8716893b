#pragma once

#include <KevraneDBAdapter/FilterManager.h>
#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

#include <TaskCore/ConfInformation.h>
#include <TaskCore/Filter.h>
#include <TaskCore/FilterImplementation.h>

#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kv::client {
class AttributesDictionnaryInterface;
}

namespace kv::kvimpl {

namespace filtermgrprivate {
class TaskFilter;
}

/// The database side of one client filter: turns the filter's kind and
/// data into the name of a filter function of the session schema and its
/// binary parameters, and hands both to the filter manager, which creates
/// the server-side filter once and updates it on a worker. What comes back
/// is the filter's error text, empty on success.
///
/// Owned by its client filter; registered with the filter manager (which
/// must exist) from construction to destruction. GUI thread only.
class KEVRANEDBADAPTER_EXPORT FilterImplementationKevrane : public kv::client::FilterImplementation,
                                                            public FilterManager::ReferencedObjectInterface {
public:
  using tParameters = std::vector<std::vector<char>>;

  FilterImplementationKevrane(kv::client::ImplementableObject<kv::client::FilterImplementation>* owner,
                              kv::client::Filter::FilterType type);
  /// Copies the server id and the result text; does not register.
  FilterImplementationKevrane(const FilterImplementationKevrane& other);
  ~FilterImplementationKevrane() override;

  std::string getImplementationDebugString() const override;
  void getAndClearFilterResult(QString& error) override;
  void appendReferencedObjects(tReferencedObjectCstVector& out, const tLiveSet& live) const override;

  kv::client::Filter::FilterType getFilterType() const { return mFilterType; }
  std::string getSqlFunctionName() const;
  /// The filter function of a type; empty for a type that has none.
  static std::string GetSqlFunctionName(kv::client::Filter::FilterType type);
  /// Fills `parameters` for the filter, or answers false with `error` set.
  /// `sensitive` (may be null) receives whether the query depends on the
  /// active configurations; `confInformations` may be null.
  static bool BuildSqlFunctionParameters(const kv::client::AttributesDictionnaryInterface* dictionary,
                                         const kv::client::Filter* filter, tParameters& parameters, QString& error,
                                         bool* sensitive,
                                         const std::map<std::string, kv::conf::ConfInformation>* confInformations);

protected:
  void onStartImpl() override;
  void onCancelImpl() override;
  /// Takes the text over (exchanging contents) and reports the request done.
  void setResult(QString& result);

private:
  friend class filtermgrprivate::TaskFilter;

  kv::client::Filter::FilterType mFilterType;
  QString mResult;
};

} // namespace kv::kvimpl
