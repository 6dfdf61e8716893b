#pragma once

// A dictionary of attributes of every type, with a label that differs from
// its name, nested attributes and effectivity keys. The real dictionary is
// the database adapter's, filled from a build's metadata index; the query
// translations only ask it for records and configured nested paths.

#include <TaskCore/AttributesDictionnaryInterface.h>

#include <qzSystem/qzVariant.h>

#include <QHash>
#include <QString>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace querytest {

class FakeDictionary : public kv::client::AttributesDictionnaryInterface {
public:
  /// The standard attributes: name, label (string, shown as "Label"),
  /// length (integer), weight (real), flag (boolean), created (date-time),
  /// and under the nested path "parts" color (string) and size (integer)
  /// with the effectivity keys col and opt; under "other" mat (string)
  /// without effectivities. "parts" is configured with {col, opt}.
  FakeDictionary() {
    add("name", qz::qzVariant::STRING);
    add("label", qz::qzVariant::STRING).mLabel = "Label";
    add("length", qz::qzVariant::INTEGER);
    add("weight", qz::qzVariant::REAL);
    add("flag", qz::qzVariant::BOOL);
    add("created", qz::qzVariant::DATETIME);
    add("color", qz::qzVariant::STRING, "parts", {"col", "opt"});
    add("size", qz::qzVariant::INTEGER, "parts", {"col", "opt"});
    add("mat", qz::qzVariant::STRING, "other");
    mConfigured["parts"] = {"col", "opt"};
  }

  AttributeInfo& add(const QString& name, std::int32_t type, const std::string& nestedPath = {},
                     const std::set<std::string>& effectivities = {}) {
    AttributeInfo& info = mInfos[name];
    info.mName = name;
    info.mLabel = name;
    info.mType = type;
    info.mNestedPath = nestedPath;
    info.mApplicableEffectivities = effectivities;
    return info;
  }
  void configure(const std::string& path, const std::set<std::string>& keys) { mConfigured[path] = keys; }
  void clearConfigured() { mConfigured.clear(); }

  const AttributeInfo& getAttributeInfo(const QString& name) const override {
    for (const AttributeInfo& info : mInfos)
      if (info.mName == name || info.mLabel == name) return info;
    return mUnknown;
  }
  const std::vector<AttributeInfo>& getDictionnary() const override { return mNone; }
  QMap<QString, std::uint32_t> getAnnotationViewTypes() const override { return {}; }
  const std::map<std::string, std::set<std::string>>&
  getConfiguredNestedPathWithApplicableEffectivities() const override {
    return mConfigured;
  }

private:
  QHash<QString, AttributeInfo> mInfos;
  AttributeInfo mUnknown;
  std::vector<AttributeInfo> mNone;
  std::map<std::string, std::set<std::string>> mConfigured;
};

} // namespace querytest
