#pragma once

#include <TaskCore/AsyncDocument.h>
#include <TaskCore/FilterImplementation.h>
#include <TaskCore/ImplementableObject.h>
#include <TaskCore/TaskCoreExport.h>

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <string>

namespace kv::client {

class ConfContext;
class FilterSet;

/// One condition that chooses part instances of the build (a metadata
/// condition, a 3D box, a list of part instances, all of them), combined by
/// its operator with the filters before it in its set, possibly inverted or
/// switched off. Its data is opaque here: editors write it, the backend
/// turns it into a query. The answer lives in the backend; the filter only
/// keeps the version of its content (an asynchronous document) and the
/// error text of its last request.
///
/// Owned by the filter set that holds it; made by `FilterSolver::CreateFilter`
/// or by a set reading its variant map. Every setter that changes a value
/// marks the filter modified and emits that value's signal, which is also
/// emitted as `filterChanged()`. GUI thread only.
class TASKCORE_EXPORT Filter : public AsyncDocument,
                               public ImplementableObject<FilterImplementation> {
  Q_OBJECT

public:
  /// The id of a filter: 16 bytes of a random UUID, or none (the null id).
  /// Compared byte for byte. Ids live in memory only; the stored form of a
  /// filter holds none.
  class TASKCORE_EXPORT FilterId {
  public:
    static const FilterId null;

    FilterId() = default;
    explicit FilterId(const QByteArray& bytes) : mId(bytes) {}

    bool isNull() const { return mId.isEmpty(); }
    /// The binary form (RFC 4122 byte order) of a new version-4 UUID. Stays
    /// null, with a CRITICAL line, when the system gives no random bytes.
    void createNewId();

    bool operator==(const FilterId& other) const { return mId == other.mId; }
    bool operator!=(const FilterId& other) const { return mId != other.mId; }
    bool operator<(const FilterId& other) const { return mId < other.mId; }
    operator QByteArray() const { return mId; }

  private:
    QByteArray mId;
  };

  /// The filter types; the type of a filter that has read no "type" yet is
  /// `NoFilter`.
  enum FilterTypeValue : std::uint32_t {
    NoFilter = 0,
    LiteralFilter = 1,
    BoxFilter = 2,
    SetFilter = 3,
    PartInstancesListFilter = 4,
    AllPartInstancesFilter = 5,
    AttributeValuesFilter = 6,
    DynamicAttributeValuesFilter = 7,
    RangeFilter = 8,
    BooleanFilter = 9,
    HasFieldFilter = 10,
  };

  /// The kinds of filter set (type 3).
  enum FilterSetType : std::uint32_t {
    GenericSet = 0,
    /// The root set of a filter solver.
    RootSet = 1,
    /// One type-6 filter and one inverted type-10 filter fed from the set's
    /// data: an attribute name, a not-available switch and chosen values.
    AttributeValuesSet = 2,
    /// Filters evaluated together as one metadata query.
    MetaBlockSet = 3,
  };

  /// The filter type, and the set type that only a type-3 filter uses.
  struct FilterType {
    std::uint32_t mType = NoFilter;
    FilterSetType mSetType = GenericSet;

    bool operator==(const FilterType& other) const = default;
  };

  /// How a filter joins the result of the filters before it in its set.
  enum FilterOperator : std::uint32_t {
    Union = 0,
    Intersection = 1,
    Exclusion = 2,
  };

  /// The whole persistent state of a filter.
  class TASKCORE_EXPORT FilterDescriptor {
  public:
    void setFilterData(const QVariant& data, const std::string& buildId);
    const QVariant& getFilterData() const { return mData; }
    const std::string& getFilterDataBuild() const { return mDataBuild; }

    QVariant mData;
    /// The build the data was made for (UTF-8).
    std::string mDataBuild;
    FilterId mId;
    FilterType mType;
    FilterOperator mOperator = Union;
    bool mInverted = false;
    bool mActive = true;
  };

  /// The data of a type-7 filter: a map of "AttributeName" (text) and the
  /// lists "OrderedValues", "CheckedValues" and "FullTextValues". Readers
  /// answer an empty text or list for data that is no map or lacks the key.
  class TASKCORE_EXPORT DynamicAttrFilterHelper {
  public:
    static QVariantMap CreateDynamicVariant(const QString& attributeName,
                                            const QStringList& orderedValues,
                                            const QStringList& checkedValues,
                                            const QStringList& fullTextValues);
    static QString GetAttributeName(const QVariant& data);
    static QStringList GetOrderedValues(const QVariant& data);
    static QStringList GetExactTextValues(const QVariant& data);
    static QStringList GetFullTextSeachValues(const QVariant& data);
  };

  /// The version of the stored form written by `filterToVariantMap`.
  static constexpr int sFilterModelVersion = 5;

  Filter(const FilterId& id, FilterType type);
  ~Filter() override;

  FilterId getFilterId() const { return mDescriptor.mId; }
  FilterType getFilterType() const { return mDescriptor.mType; }
  FilterOperator getFilterOperator() const { return mDescriptor.mOperator; }
  bool isInverted() const { return mDescriptor.mInverted; }
  bool isFilterActive() const { return mDescriptor.mActive; }
  const FilterDescriptor& getFilterDescriptor() const { return mDescriptor; }
  const std::string& getDataBuildId() const { return mDescriptor.mDataBuild; }

  void setFilterOperator(FilterOperator filterOperator);
  void setInverted(bool inverted);
  void setFilterActive(bool active);

  /// Takes over everything of the descriptor but its id in one change: one
  /// modification, then each value signal once (data, operator, inversion,
  /// activity), whatever changed.
  void applyFilterDescriptorExceptId(const FilterDescriptor& descriptor);

  /// Whether the backend may evaluate the filter on that build: a list of
  /// part instances only on the build it was made on; no filter of type 0
  /// or of an unknown type.
  bool isValidForBuild(const std::string& buildId) const;

  /// Set by the backend each time it computes the filter: whether its query
  /// depends on the active configuration. A configuration change that came
  /// meanwhile is acted on at once.
  void setSensitiveToConfiguration(bool sensitive);

  std::string getDebugIdString() const override;

  /// Starts a request when the filter is modified; `started` (may be null)
  /// receives whether one started.
  virtual void updateFilter(bool* started = nullptr);
  virtual void cancelFilterUpdate();
  /// The active configuration changed: a filter that depends on it
  /// restarts (true); any other only remembers it (false).
  virtual bool onConfChanged();
  /// The configuration context of the solver that owns the tree; null
  /// outside a solver's tree.
  virtual const ConfContext* getInheritedConfContext() const;
  virtual const QVariant& getFilterData() const;
  /// False, and nothing changes, when both values equal the current ones or
  /// the filter is of type 3 (sets take their data through their own
  /// override).
  virtual bool setFilterData(const QVariant& data, const std::string& buildId);
  /// Writes the stored form's keys into the map (others of the map stay).
  virtual void filterToVariantMap(QVariantMap& map) const;
  /// Reads the stored form, stopping at the first missing or unreadable key
  /// and keeping what it applied before it; false then. A newer version
  /// ("filterVersion" above 5) is refused with a WARNING line. With `newIds`
  /// the filter first takes a fresh id.
  virtual bool filterFromVariantMap(const QVariantMap& map, bool newIds);

signals:
  void operatorChanged();
  void dataChanged();
  void filterChanged();
  void invertChanged();
  void activeChanged();

protected:
  void startRequest_impl() override;
  void cancelRequest_impl() override;
  void onImplementationDone(FilterImplementation* implementation) override;
  void onAllImplementationsDone() override;

  /// The data as the current version reads it, from data stored with an
  /// older version of the form.
  QVariant migrateFilter(const QVariant& data, int version) const;

private:
  friend class FilterSet;

  /// The set that holds the filter, which sets and clears it; not owned.
  FilterSet* mParentSet = nullptr;
  FilterDescriptor mDescriptor;
  QString mRequestError;
  bool mConfChangedSinceRequest = false;
  bool mSensitiveToConfiguration = false;
};

} // namespace kv::client

Q_DECLARE_METATYPE(kv::client::Filter::FilterId)
