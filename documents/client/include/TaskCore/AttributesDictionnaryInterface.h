#pragma once

#include <TaskCore/TaskCoreExport.h>

#include <qzSystem/qzVariant.h>

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kv::client {

/// The client's catalogue of the build's metadata attributes (database
/// name, label, value type, known values, hints for the user interface),
/// implemented by the database adapter. Callers hold it by constant pointer
/// and never own it; the document model reads it on the thread that reads
/// documents, so an implementation must allow const calls from any thread.
class TASKCORE_EXPORT AttributesDictionnaryInterface {
public:
  /// What is known of one attribute. A plain value.
  struct TASKCORE_EXPORT AttributeInfo {
    QString mName;
    QString mLabel;
    /// The nested-object path of the attribute in the metadata documents;
    /// empty for a top-level attribute.
    std::string mNestedPath;
    /// The effectivity keys that apply; not empty for an attribute that
    /// depends on the configuration.
    std::set<std::string> mApplicableEffectivities;
    /// The known values, in natural order.
    QStringList mValues;
    /// The accepted formats of a date attribute.
    QStringList mDateFormats;
    /// The smallest and largest values (INTEGER or REAL by the type).
    qz::qzVariant mMin;
    qz::qzVariant mMax;
    /// A system-variant type code: 1 integer, 2 real, 3 string, 4 boolean,
    /// 14 date-time; 0 unknown.
    std::int32_t mType = qz::qzVariant::UNKNOWN;
    /// 0 or more; higher first.
    std::int32_t mDisplayPriority = 0;
    bool mIsQuickSplitHelper = false;
    bool mIsInQuickIdCard = false;
    bool mHide = false;
    /// Indexed as a range.
    bool mIsRange = false;

    bool operator==(const QString& name) const { return mName == name; }

    /// The display order of the dictionary: higher priority first, then
    /// names compared lower-cased.
    static bool OrderOperator(const AttributeInfo& first, const AttributeInfo& second);
  };

  virtual ~AttributesDictionnaryInterface();

  /// The record of the attribute of that database name; a default record
  /// (empty name, type 0) for a name the dictionary does not know. The
  /// reference stays valid as long as the dictionary does.
  virtual const AttributeInfo& getAttributeInfo(const QString& name) const = 0;
  /// Every record, in display order.
  virtual const std::vector<AttributeInfo>& getDictionnary() const = 0;
  /// The annotation view types of the build, by name.
  virtual QMap<QString, std::uint32_t> getAnnotationViewTypes() const = 0;
  /// Per nested path, the effectivity keys that apply under it.
  virtual const std::map<std::string, std::set<std::string>>&
  getConfiguredNestedPathWithApplicableEffectivities() const = 0;

  /// "string", "integer", "real", "datetime" and "boolean" (exactly, case
  /// included) give their type; any other text UNKNOWN.
  static qz::qzVariant::Type AttributeTypeFromString(const QString& text);
  /// The word of a type; "unknown" for a type without one.
  static QString AttributeTypeToString(qz::qzVariant::Type type);
};

} // namespace kv::client
