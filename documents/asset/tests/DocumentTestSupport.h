#pragma once

// Documents as JSON text for the document-model tests: what the storage
// driver keeps is JSON, so the tests write and compare documents in that
// form, through the system's own JSON library.

#include <TaskCore/AttributesDictionnaryInterface.h>
#include <TaskCore/PrivateContainer.h>

#include <JsonQtKit/Json2Qt.h>

#include "PrivateContainerAccess.h"
#include "QzQtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>

#include <ostream>

#include <string>
#include <vector>

namespace tasktest {

using kv::asset::PrivateContainer;
using Access = kv::asset::PrivateContainerAccess;

inline QVariantMap FromJson(const std::string& text) {
  QVariantMap map;
  EXPECT_TRUE(qz::json::Json2Qt::Convert(text.data(), text.size(), map)) << text;
  return map;
}

inline std::string ToJson(const QVariantMap& map) {
  std::string text;
  EXPECT_TRUE(qz::json::Json2Qt::Convert(map, text, false));
  return text;
}

inline std::string ToJson(const QVariant& value) {
  if (value.userType() == QMetaType::QVariantList) {
    std::string text;
    EXPECT_TRUE(qz::json::Json2Qt::Convert(value.toList(), text, false));
    return text;
  }
  return ToJson(value.toMap());
}

/// The files of a fuzz corpus folder, in name order.
inline std::vector<QByteArray> ReadSeeds(const char* folderPath) {
  std::vector<QByteArray> seeds;
  const QDir folder(QString::fromUtf8(folderPath));
  for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
    QFile file(folder.filePath(name));
    if (file.open(QIODevice::ReadOnly)) seeds.push_back(file.readAll());
  }
  return seeds;
}

inline bool Read(PrivateContainer& record, QVariantMap& document,
                 const kv::client::AttributesDictionnaryInterface* dictionary = nullptr) {
  return Access::readAndPatchVariantMap(record, document, dictionary);
}

/// A dictionary that knows the attributes it was given. The real one is the
/// database adapter's, over a build's metadata; the document model only asks
/// it for known values.
class TestDictionary : public kv::client::AttributesDictionnaryInterface {
public:
  void add(const QString& name, const QStringList& values) { mInfos[name].mValues = values; }
  const AttributeInfo& getAttributeInfo(const QString& name) const override {
    const auto info = mInfos.constFind(name);
    return info == mInfos.constEnd() ? mUnknown : *info;
  }
  const std::vector<AttributeInfo>& getDictionnary() const override { return mNone; }
  QMap<QString, std::uint32_t> getAnnotationViewTypes() const override { return {}; }
  const std::map<std::string, std::set<std::string>>&
  getConfiguredNestedPathWithApplicableEffectivities() const override {
    return mNoEffectivities;
  }

private:
  QHash<QString, AttributeInfo> mInfos;
  AttributeInfo mUnknown;
  std::vector<AttributeInfo> mNone;
  std::map<std::string, std::set<std::string>> mNoEffectivities;
};

/// The envelope of a stored container document of the given version around
/// the given contents (a JSON array) and extra members (JSON, may be empty).
inline std::string ContainerDocument(const std::string& version, const std::string& contents,
                                     const std::string& extra = "") {
  return R"({"ver":")" + version +
         R"(","type":"container","name":"n","desc":"d","tags":["t"],)"
         R"("apptype":"a","appver":"1","creationuser":"u1","creationdate":"2024-03-05T07:08:09Z",)"
         R"("revinfo":{"id":"C1","rev":"","uncommitedmod":false,"saveuser":"u1",)"
         R"("computername":"host","savedate":"2024-03-05T07:08:09Z"},)"
         R"("securitydescriptor":{"frozen":false,"prj":"","r":[],"rw":["Uu1"]},)"
         R"("contents":)" +
         contents + (extra.empty() ? "" : "," + extra) + "}";
}

/// One content member of a "contents" array.
inline std::string Content(const std::string& type, const std::string& data,
                           const std::string& id = "K1") {
  return R"({"type":")" + type + R"(","revinfo":{"id":")" + id +
         R"(","rev":"R1","uncommitedmod":false},"data":)" + data + "}";
}

} // namespace tasktest
