// Session settings come from other users' session files: any JSON object,
// read as the document model reads a content's data, must load or be
// refused, and what loads must store and load back the same.
#include <LumerisPlugin/SessionSettingsModel.h>

#include <JsonKit/Json2Variant.h>

#include <QJsonDocument>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

namespace {

QByteArray compact(const QVariantMap& map) { return QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  qz::qzVariant::qzVariantMapImpl parsed;
  if (!qz::json::Json2Variant::Convert(reinterpret_cast<const char*>(data), size, parsed)) return 0;
  QVariantMap map;
  parsed.toQVariantMap(map);
  kv::client::SessionSettingsModel model;
  if (!model.fromVariantMap(map)) return 0;

  std::set<std::string> ids;
  for (const kv::client::ConfigurationList::Entry& entry : model.getActiveConfigurations())
    if (entry.id.empty() || !ids.insert(entry.id).second) std::abort();

  QVariantMap stored;
  model.toVariantMap(stored);
  kv::client::SessionSettingsModel again;
  if (!again.fromVariantMap(stored)) std::abort();
  QVariantMap restored;
  again.toVariantMap(restored);
  if (compact(restored) != compact(stored)) std::abort();
  return 0;
}
