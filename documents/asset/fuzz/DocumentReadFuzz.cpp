// Reads arbitrary bytes as a stored container document: JSON text to Qt
// values, through the version chain into a record, and back to the current
// document in both variant forms. A read must succeed or fail cleanly; what
// was read must write a document that reads again into an equal record.

#include <TaskCore/AttributesDictionnaryInterface.h>
#include <TaskCore/PrivateContainer.h>

#include <JsonQtKit/Json2Qt.h>

#include <qzSystem/qzLog.h>

#include "PrivateContainerAccess.h"

#include <cstdint>
#include <cstdlib>

#ifndef QZ_DOCUMENT_FUZZ_ENTRY
#define QZ_DOCUMENT_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

using kv::asset::PrivateContainer;
using kv::asset::PrivateContainerAccess;

void Check(bool condition) {
  if (!condition) std::abort();
}

/// Known values for the attribute the seed documents filter on, so that the
/// inverted filters of old documents take the dictionary's road.
class SeedDictionary : public kv::client::AttributesDictionnaryInterface {
public:
  SeedDictionary() { mKnown.mValues = QStringList{"v0", "v1", "v2", "v1"}; }
  const AttributeInfo& getAttributeInfo(const QString& name) const override {
    return name == QLatin1String("A") ? mKnown : mUnknown;
  }
  const std::vector<AttributeInfo>& getDictionnary() const override { return mNone; }
  QMap<QString, std::uint32_t> getAnnotationViewTypes() const override { return {}; }
  const std::map<std::string, std::set<std::string>>&
  getConfiguredNestedPathWithApplicableEffectivities() const override {
    return mNoEffectivities;
  }

private:
  AttributeInfo mKnown;
  AttributeInfo mUnknown;
  std::vector<AttributeInfo> mNone;
  std::map<std::string, std::set<std::string>> mNoEffectivities;
};

} // namespace

extern "C" int QZ_DOCUMENT_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
  // Every refused document writes its reason at DEBUG level: kept off here.
  static const bool quiet = [] {
    if (!qz::qzLog::editPtr()) qz::qzLog::createInstance(false);
    qz::qzLog::edit().setLogTypeEnabled(qz::DEBUG, false);
    return true;
  }();
  (void)quiet;
  static const SeedDictionary dictionary;

  QVariantMap document;
  if (!qz::json::Json2Qt::Convert(reinterpret_cast<const char*>(data), size, document)) return 0;
  PrivateContainer record;
  if (!PrivateContainerAccess::readAndPatchVariantMap(record, document, &dictionary)) {
    Check(!record.isEmpty() && PrivateContainerAccess::contents(record).empty());
    return 0;
  }
  QVariantMap written;
  record.toVariantMap(written, false);
  PrivateContainer again;
  Check(PrivateContainerAccess::readAndPatchVariantMap(again, written, &dictionary));
  Check(again.compareWith(record, false));
  Check(PrivateContainerAccess::resources(again) == PrivateContainerAccess::resources(record));

  qz::qzVariant::qzVariantMapImpl system;
  record.toVariantMap(system, true);
  PrivateContainer fromSystem;
  Check(PrivateContainerAccess::fromVariantMap(fromSystem, system));
  return 0;
}
