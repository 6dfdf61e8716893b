// The customisation of a project's metadata mapping and the key test over
// arbitrary JSON documents, as a project's store may hold them. Neither may
// crash, and a refused document must leave the default template behind.

#include <DaemonRelayCore/DaemonRelayCoreInit.h>
#include <DaemonRelayCore/MetadataSwissKnife.h>

#include <JsonKit/Json2Variant.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzSystemInit.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

namespace knife = kv::deployment::MetadataSwissKnife;
using tMap = qz::qzVariant::qzVariantMapImpl;

void Silent(const std::string&, qz::qzLogType, const std::string&, void*) {}

const tMap& DefaultTemplate() {
  static const tMap mapping = [] {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::qzLog::edit().installCustomHandler(&Silent, nullptr);
    kv::proxy::initializeDaemonRelayCoreLibrary();
    tMap loaded;
    if (!knife::GetDefaultIndexMapping(knife::ProjectMetadataIndex, loaded)) std::abort();
    return loaded;
  }();
  return mapping;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tMap& defaults = DefaultTemplate();
  tMap document;
  if (!qz::json::Json2Variant::Convert(reinterpret_cast<const char*>(data), size, document))
    return 0;
  knife::IsElasticSearchCompliant(document);
  tMap mapping;
  if (!knife::CustomizeProjectMapping("fuzz", document, mapping) && mapping != defaults)
    std::abort();
  return 0;
}
