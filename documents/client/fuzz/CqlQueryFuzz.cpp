// Reads arbitrary bytes as what users and stored definitions give the query
// translations. The first byte chooses: 0 to 2 a CQL query translated in
// that mode, 3 a query whose attribute names are rewritten both ways, 4
// highlighting (patterns on the first line, separated by tabs, then one
// fragment per line), 5 a configuration definition. Every call must answer
// cleanly; a translation that succeeds must write JSON that another parser reads
// (our own reader stops at 32 levels, which nested queries pass).

#include <TaskCore/ConfInformation.h>
#include <TaskCore/ConfQueries.h>
#include <TaskCore/CqlToElastic.h>

#include "FakeDictionary.h"

#include <nlohmann/json.hpp>

#include "QzQuietLog.h"

#include <qzSystem/qzLog.h>

#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <string>

#ifndef QZ_CQL_FUZZ_ENTRY
#define QZ_CQL_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

} // namespace

extern "C" int QZ_CQL_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
  const qztest::QuietLog quiet({qz::WARNING, qz::CRITICAL});
  if (size == 0) return 0;
  const int choice = data[0] % 6;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const QString text = QString::fromUtf8(bytes.data(), static_cast<int>(bytes.size()));

  static const querytest::FakeDictionary dictionary;
  static const kv::conf::tConfEffectivityAndExclusions conf{{{"opt", {"A"}}}, {{"col", {"red"}}}};
  static const kv::conf::tConfEffectivityList confs{&conf};
  kv::client::CqlToElastic translator(&dictionary, QStringLiteral("metadata."), &confs);

  if (choice <= 2) {
    QString json;
    if (translator.fromCQLQueryToEsPgFdwQuery(text, static_cast<kv::client::CqlToElastic::Mode>(choice), json)) {
      const std::string utf8 = json.toStdString();
      Check(nlohmann::json::accept(utf8));
    }
  } else if (choice == 3) {
    QString names;
    QString labels;
    if (translator.translateCqlKeys(text, names, true)) {
      // What is written parses again.
      Check(translator.translateCqlKeys(names, labels, false));
    }
  } else if (choice == 4) {
    QStringList lines = text.split(QLatin1Char('\n'));
    const QStringList patterns = lines.takeFirst().split(QLatin1Char('\t'));
    QStringList out;
    kv::client::CqlToElastic::HighlightValues(lines, patterns, out);
    Check(out.size() <= lines.size());
  } else {
    kv::conf::ConfInformation info;
    if (info.fromJson(bytes)) {
      Check(!info.id.empty());
      std::string json;
      kv::conf::ComputeEsQuery(info.conf, json);
      // Bytes that are no UTF-8 pass through as they came.
      if (text.toStdString() == bytes) Check(nlohmann::json::accept(json));
      kv::conf::IsEffectivityFieldMatchConfs(qz::qzVariant(info.raw), {&info.conf});
    }
  }
  return 0;
}
