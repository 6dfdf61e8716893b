// The fetch's reading of a bulk "_all_docs" reply (the JSON parse, the
// version chain and the records) beside nlohmann's DOM parse of the same
// bytes: 100 documents of 50 contents and a 200 KB picture each, about
// 22 MB. Both sides take the reply from a copy made outside the timing.
//
//   build/dev/bin/TaskCoreBench --benchmark_filter=AllDocs

#include "AssetDriverAccess.h"
#include "PrivateContainerAccess.h"

#include <JsonQtKit/Json2Qt.h>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <random>
#include <set>
#include <string>

namespace {

using kv::asset::PrivateContainer;
using Access = kv::asset::PrivateContainerAccess;

constexpr int kDocuments = 100;
constexpr int kContents = 50;
constexpr int kPictureSize = 200 * 1024;

// The reply is built on the first call and kept, so its construction cost falls wherever Reply()
// is first used; both benchmarks make that call while the timer is paused.
const std::string& Reply() {
  static const std::string reply = [] {
    // The fixed seed gives the same picture bytes in every run, which keeps timings comparable.
    std::mt19937 random(84);
    QVariantList rows;
    for (int d = 0; d < kDocuments; ++d) {
      PrivateContainer record;
      record.editSecurityDescriptor().setProjectId("prj");
      record.editSecurityDescriptor().setUserAccessRights("user", 3);
      for (int c = 0; c < kContents; ++c) {
        PrivateContainer::ContentRecord content;
        content.mTypeName = "camera";
        content.mData.insert("position", QVariantList{1.5 * c, 2.25, -3.0});
        content.mData.insert("name", QString("view %1").arg(c));
        content.mData.insert("fov", 45);
        Access::contents(record).push_back(content);
      }
      // Leaving the 204,800 bytes uninitialized is fine because the next loop writes each one,
      // keeping the low eight bits of a draw.
      QByteArray picture(kPictureSize, Qt::Uninitialized);
      for (char& byte : picture) byte = static_cast<char>(random());
      Access::resources(record).emplace("img_" + QByteArray::number(d) + ".png", picture);
      QVariantMap document;
      record.toVariantMap(document, false);
      // One id serves as "_id", "id" and "key". Ids must differ between documents: Keys() collects
      // them in a set, so a duplicate would leave fewer than 100 results and trip the benchmark's
      // check.
      const QString id = QString::fromUtf8(record.getRevisionInfo().mContainerId);
      document.insert("_id", id);
      document.insert("_rev", "3-0123456789abcdef");
      rows.append(QVariantMap{{"id", id},
                              {"key", id},
                              {"value", QVariantMap{{"rev", "3-0123456789abcdef"}}},
                              {"doc", document}});
    }
    std::string text;
    qz::json::Json2Qt::Convert(QVariantMap{{"total_rows", kDocuments}, {"offset", 0}, {"rows", rows}},
                               text, false);
    return text;
  }();
  return reply;
}

// The ids the fetch asked for: those of the reply's rows.
const std::set<QByteArray>& Keys() {
  static const std::set<QByteArray> keys = [] {
    QVariantMap map;
    qz::json::Json2Qt::Convert(Reply().data(), Reply().size(), map);
    std::set<QByteArray> ids;
    for (const QVariant& row : map.value("rows").toList()) ids.insert(row.toMap().value("key").toString().toUtf8());
    return ids;
  }();
  return keys;
}

void BM_AllDocsReadIntoResults(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh copy is needed in each iteration because the reader empties the string it is given.
    std::string reply = Reply();
    const std::set<QByteArray>& keys = Keys();
    kv::asset::AssetDriver::tGetResults results;
    state.ResumeTiming();
    kv::asset::AssetDriverAccess::readBulkDocuments(reply, keys, results, nullptr);
    benchmark::DoNotOptimize(results);
    state.PauseTiming();
    // The size test comes first, so begin() is not reached on an empty map. Only the first id's
    // status is examined, which is enough to notice a reply that is refused as a whole.
    if (results.size() != kDocuments ||
        results.begin()->second.front().mStatus.mType != kv::asset::AssetDriver::RRST_Ok)
      state.SkipWithError("the reply did not read");
    // Freeing the containers here keeps their destruction out of the measured time.
    results.clear();
    state.ResumeTiming();
  }
  // The size comes from Reply(), since the local copy has been emptied by then.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Reply().size()));
}
BENCHMARK(BM_AllDocsReadIntoResults)->Unit(benchmark::kMillisecond);

void BM_AllDocsNlohmannDom(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::string reply = Reply();
    state.ResumeTiming();
    nlohmann::json dom = nlohmann::json::parse(reply);
    benchmark::DoNotOptimize(dom);
    state.PauseTiming();
    // On an object without "rows", the subscript inserts a null, whose size is 0, so the mismatch
    // is reported.
    if (dom["rows"].size() != kDocuments) state.SkipWithError("the reply did not parse");
    // Assigning null releases the whole tree while the timer is still paused, matching the clear()
    // on the other side.
    dom = nullptr;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Reply().size()));
}
BENCHMARK(BM_AllDocsNlohmannDom)->Unit(benchmark::kMillisecond);

} // namespace
