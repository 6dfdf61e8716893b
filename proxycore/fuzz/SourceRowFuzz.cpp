// A proxy source row as the source list reads it, over arbitrary JSON: the
// first byte chooses the layout and the validity flag, the rest is the
// "proxysource" text (its "pgpwdciphered" Base64 deciphered with a fixed
// phrase and seed). It must never crash, and a record read from a signed
// row is only ever full when both its flags are set.

#include <DaemonRelayCore/ProxySourceInfo.h>

#include <qzPgDatabase/qzPostgreResult.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzSystemInit.h>

#include "QzFuzzScratch.h"

#include <libpq-fe.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void Silent(const std::string&, qz::qzLogType, const std::string&, void*) {}

constexpr const char* kPhrase = "00112233445566778899aabbccddeeff";
constexpr const char* kSeed = "fuzz-seed";

void Setup() {
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  qz::qzLog::edit().installCustomHandler(&Silent, nullptr);
  const std::filesystem::path folder = std::filesystem::path(qzfuzz::ScratchFolder()) / "DaemonRelayCore";
  std::filesystem::create_directories(folder);
  ::chmod(folder.c_str(), 0700);
  std::ofstream(folder / "cipher.phrase") << kPhrase;
  ::chmod((folder / "cipher.phrase").c_str(), 0600);
  ::setenv("XDG_CONFIG_HOME", qzfuzz::ScratchFolder().c_str(), 1);
}

// One binary row: text, bytea, int8, bool (signed) or text, int8 (plain).
void MakeRow(qz::pg::qzPostgreResult& result, const std::string& json, bool signedLayout, bool valid) {
  PGresult* made = PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK);
  const unsigned oids[] = {25, 17, 20, 16};
  const int columns = signedLayout ? 4 : 2;
  PGresAttDesc descriptions[4] = {};
  for (int i = 0; i < columns; ++i) {
    descriptions[i].name = const_cast<char*>("c");
    descriptions[i].typid = signedLayout ? oids[i] : (i == 0 ? 25 : 20);
    descriptions[i].format = 1;
    descriptions[i].typlen = -1;
    descriptions[i].atttypmod = -1;
  }
  PQsetResultAttrs(made, columns, descriptions);
  const char id[8] = {0, 0, 0, 0, 0, 0, 0, 42};
  const char until[8] = {0, 0, 0, 0, 0x70, 0, 0, 0};
  const char flag = valid ? 1 : 0;
  std::string signature(64, 'S');
  PQsetvalue(made, 0, 0, const_cast<char*>(json.data()), static_cast<int>(json.size()));
  if (signedLayout) {
    PQsetvalue(made, 0, 1, signature.data(), 64);
    PQsetvalue(made, 0, 2, const_cast<char*>(until), 8);
    PQsetvalue(made, 0, 3, const_cast<char*>(&flag), 1);
  } else {
    PQsetvalue(made, 0, 1, const_cast<char*>(id), 8);
  }
  result.setResult(made);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = (Setup(), true);
  (void)ready;
  if (size == 0 || size > (1u << 16)) return 0;
  const bool signedLayout = (data[0] & 1) != 0;
  const bool valid = (data[0] & 2) != 0;
  const std::string json(reinterpret_cast<const char*>(data) + 1, size - 1);
  qz::pg::qzPostgreResult result;
  MakeRow(result, json, signedLayout, valid);
  kv::proxy::tProxySourceInfo source;
  if (source.updateFromResult(result, 0, kSeed, signedLayout) && signedLayout &&
      !source.mConnectionParameters.mUser.empty() &&
      !(source.mIsValid && source.mIsSignatureValid))
    std::abort();
  return 0;
}
