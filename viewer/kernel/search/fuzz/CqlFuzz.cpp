// Arbitrary bytes as a search: parse, print, convert, validate against typed
// fields and match the compiled patterns against the same bytes.

#include <KalKernel/CQLQStringSearchClause.h>
#include <KalKernel/kalDMTypes.h>
#include <KalKernel/qzCQLParseResult.h>
#include <KalKernel/qzCQLParser.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace {
const std::map<QString, kal::kalDMTypes>& fields() {
  using qz::qzVariant;
  // Built on the first call and kept, so the returned reference stays valid between inputs. Keys
  // carry no leading colon.
  static const std::map<QString, kal::kalDMTypes> sFields = {
      {QStringLiteral("length"), {{qzVariant::INTEGER, qzVariant::REAL}, QStringLiteral("l")}},
      {QStringLiteral("flag"), {{qzVariant::BOOL}, QStringLiteral("f")}},
      {QStringLiteral("name"), {{qzVariant::STRING}, QStringLiteral("n")}},
      {QStringLiteral("pos"), {{qzVariant::VEC2D, qzVariant::VEC3D, qzVariant::VEC4D}, QStringLiteral("p")}},
  };
  return sFields;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The printed trees are of no interest here.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One parser serves all inputs, so each parse also has to replace the result of the one before.
  static qz::qzCQLParser parser;
  // The explicit size keeps zero bytes in the query; parseString then refuses it and the run ends
  // early.
  const std::string query(reinterpret_cast<const char*>(data), size);
  if (!parser.parseString(query)) return 0;
  parser.getCQLResult().printContent();
  std::unique_ptr<qz::qzCQLParseResult> converted(parser.getCQLResult().toQString());
  // Any query that parsed must also convert, so a null here is turned into a crash the fuzzer
  // reports.
  if (!converted) __builtin_trap();
  // The verdict is ignored because rejection is a normal outcome; clauses left without a pattern
  // simply do not match below.
  converted->isValid(fields());
  converted->printContent();
  for (const qz::CQLClause* clause : converted->clauses)
    if (clause->getType() == qz::CQLQStringSearchClauseType)
      static_cast<const qz::CQLQStringSearchClause*>(clause)->match(query);
  return 0;
}
