// Session settings come from other users' session files: any JSON object
// must load or be refused, and what loads must store and load back the same.
#include <LumerisPlugin/SessionSettingsModel.h>

#include <QJsonDocument>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size)));
  if (!document.isObject()) return 0;
  kv::client::SessionSettingsModel model;
  if (!model.fromVariantMap(document.toVariant().toMap())) return 0;

  std::set<std::string> ids;
  for (const kv::client::ConfigurationList::Entry& entry : model.getActiveConfigurations())
    if (entry.id.empty() || !ids.insert(entry.id).second) std::abort();

  QVariantMap stored;
  model.toVariantMap(stored);
  const QByteArray json = QJsonDocument::fromVariant(stored).toJson(QJsonDocument::Compact);
  kv::client::SessionSettingsModel again;
  if (!again.fromVariantMap(QJsonDocument::fromJson(json).toVariant().toMap())) std::abort();
  QVariantMap restored;
  again.toVariantMap(restored);
  if (QJsonDocument::fromVariant(restored).toJson(QJsonDocument::Compact) != json) std::abort();
  return 0;
}
