// The client message read from arbitrary JSON, as a proxy reads the one of
// its directory registration: the JSON column of the registration row read
// into a map (first byte even: a json column, odd: jsonb as text), then the
// message taken from the map. It must never crash; a message the map gave
// with content reads back equal from its own map.

#include <DaemonRelayCore/ClientMessage.h>

#include <qzPgDatabase/qzPostgreResult.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzSystemInit.h>

#include <libpq-fe.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Silent(const std::string&, qz::qzLogType, const std::string&, void*) {}

constexpr unsigned kJsonOid = 114;
constexpr unsigned kJsonbOid = 3802;

void MakeRow(qz::pg::qzPostgreResult& result, const std::string& text, unsigned oid) {
  PGresult* made = PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK);
  PGresAttDesc column{};
  column.name = const_cast<char*>("clientmessage");
  column.typid = oid;
  column.typlen = -1;
  column.atttypmod = -1;
  PQsetResultAttrs(made, 1, &column);
  PQsetvalue(made, 0, 0, const_cast<char*>(text.data()), static_cast<int>(text.size()));
  result.setResult(made);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready =
      (qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false),
       qz::qzLog::edit().installCustomHandler(&Silent, nullptr), true);
  (void)ready;
  if (size == 0 || size > (1u << 16)) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  qz::pg::qzPostgreResult result;
  MakeRow(result, text, (data[0] & 1) ? kJsonbOid : kJsonOid);
  qz::qzVariant::qzVariantMapImpl map;
  result.getValueAsJson(0, 0, map);
  kv::ClientMessage message;
  const bool taken = message.updateContent(map);
  if (taken != (map.empty() || message.getContent() != nullptr)) std::abort();
  // Without content the map holds the stamp alone, which is no message.
  if (!message.getContent()) return 0;
  qz::qzVariant::qzVariantMapImpl written;
  message.toVariantMap(written);
  kv::ClientMessage back;
  if (!back.updateContent(written) || back != message) std::abort();
  return 0;
}
