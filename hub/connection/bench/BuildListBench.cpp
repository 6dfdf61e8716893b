// The build list of a large directory, 10,000 builds in 200 projects, read
// and turned into every project's sorted rows, beside nlohmann-json parsing
// the same text into the same records before the same row making and sort:
// the hub's reader should cost no more.
#include <LumerisHubTray/BuildListReader.h>
#include <LumerisHubTray/BuildRows.h>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// With builds dealt out by i % kProjects, each project gets 10,000 / 200 = 50 of them. They are
// interleaved, so a reader meets a different project at every entry.
constexpr int kProjects = 200;
constexpr int kBuilds = 10000;

// Built on the first call and kept. Both reader benchmarks fetch it before their timed loop, so
// making the text is not measured.
const std::string& buildListText() {
  static const std::string text = [] {
    std::string out = R"({"client_hardwarereport":true,"client_usagereport":false,"builds":{)";
    char entry[512];
    for (int i = 0; i < kBuilds; ++i) {
      const int project = i % kProjects;
      // The dates repeat every 840 entries, so a project's builds (200 apart) share 21 dates and
      // the sort must also compare comments. Days stop at 28 to be valid in every month. An entry
      // must fit the 512 bytes: snprintf would cut it and break the JSON.
      std::snprintf(entry, sizeof entry,
                    R"(%s"key%05d":{"buildcomment":"Build %d of project %d","buildid":"b-%05d",)"
                    R"("generationdate":"2026-%02d-%02dT%02d:%02d:00","projectid":"p-%03d",)"
                    R"("projectcomment":"Project %03d","tags":"tag%d,common","download":%s,"haspack":%s})",
                    i ? "," : "", i, i, project, i, 1 + i % 12, 1 + i % 28, i % 24, i % 60, project, project,
                    i % 7, i % 3 ? "true" : "false", i % 5 ? "false" : "true");
      out += entry;
    }
    out += R"(},"tags":["a","b","c"],"teams":{"t1":"Team 1","t2":"Team 2"}})";
    return out;
  }();
  return text;
}

// Returns the row total so that the caller has a result to keep alive. Build ids are unique here,
// so it comes to kBuilds.
std::size_t makeAllRows(const kv::tProjectMap& projects) {
  std::size_t rows = 0;
  for (const auto& project : projects) rows += kv::BuildRows::MakeRows(projects, {}, project.first, false).size();
  return rows;
}

void BM_HubReader(benchmark::State& state) {
  const std::string& text = buildListText();
  for (auto _ : state) {
    // Fresh containers for every pass: Read appends to the map, so a reused one would grow with
    // each iteration.
    kv::tProjectMap projects;
    kv::BuildListReader::tTags tags;
    kv::BuildListReader::tTeams teams;
    bool hardware = false;
    bool usage = false;
    if (!kv::BuildListReader::Read(text, projects, tags, teams, hardware, usage).isEmpty()) {
      state.SkipWithError("the build list did not read");
      return;
    }
    benchmark::DoNotOptimize(makeAllRows(projects));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_HubReader)->Unit(benchmark::kMillisecond);

void BM_NlohmannReader(benchmark::State& state) {
  const std::string& text = buildListText();
  for (auto _ : state) {
    const nlohmann::json document = nlohmann::json::parse(text);
    kv::tProjectMap projects;
    for (const auto& [key, value] : document.at("builds").items()) {
      kv::DirectoryBuild build;
      build.mBuildComment = value.at("buildcomment").get<std::string>();
      build.mBuildId = value.at("buildid").get<std::string>();
      build.mGenerationDate = value.at("generationdate").get<std::string>();
      build.mMayDownload = value.value("download", false);
      build.mHasPack = value.value("haspack", false);
      std::string tags = value.at("tags").get<std::string>();
      // Splits at commas and skips empty pieces. For "tag3,common", 0 to 4 gives "tag3", then find
      // returns npos, min turns it into 11 and 5 to 11 gives "common"; start becomes 12 and the
      // loop ends.
      for (std::size_t start = 0; start <= tags.size();) {
        const std::size_t end = std::min(tags.find(',', start), tags.size());
        if (end > start) build.mTags.push_back(tags.substr(start, end - start));
        start = end + 1;
      }
      // The first build of a project creates its entry; later ones append to it.
      kv::ProjectBuilds& project = projects[QString::fromStdString(value.at("projectid").get<std::string>())];
      project.mBuilds.push_back(std::move(build));
      project.mComment = QString::fromStdString(value.at("projectcomment").get<std::string>());
    }
    std::vector<std::string> tags = document.at("tags").get<std::vector<std::string>>();
    benchmark::DoNotOptimize(tags);
    benchmark::DoNotOptimize(makeAllRows(projects));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannReader)->Unit(benchmark::kMillisecond);

// One wide project: n directory builds and a local copy of each. Row
// making grows as n log n (the sort), never with n squared.
void BM_RowsOfOneWideProject(benchmark::State& state) {
  // Runs with 1000, 1024, 4096, 16384 and 64000: the two bounds and the powers of 4 between them.
  const int count = static_cast<int>(state.range(0));
  kv::tProjectMap projects;
  kv::LocalProjectBuilds local;
  local.mProjectId = "p";
  const QDateTime start = QDateTime::fromString("2026-01-01T00:00:00", Qt::ISODate);
  for (int i = 0; i < count; ++i) {
    const std::string id = "b-" + std::to_string(i);
    kv::DirectoryBuild build;
    build.mBuildId = id;
    build.mBuildComment = "comment " + std::to_string(i % 97);
    // One second apart, so no two directory builds tie. They are added oldest first while rows
    // come out latest first, so the sort has to reverse them.
    build.mGenerationDate = start.addSecs(i).toString(Qt::ISODate).toStdString();
    build.mMayDownload = i % 2;
    projects["p"].mBuilds.push_back(build);
    kv::LocalBuild copy;
    // The same id as the directory build, so each local row has an earlier row to take
    // may-download from.
    copy.mProperties.initFromJson(R"({"buildid":")" + id + R"("})");
    // The same date as its directory build: each pair ties on date and is ordered by the later
    // sort keys.
    copy.mGenerationDate = start.addSecs(i);
    copy.mBuildType = 1;
    local.mBuilds.push_back(copy);
  }
  const std::vector<kv::LocalProjectBuilds> locals{local};
  for (auto _ : state) benchmark::DoNotOptimize(kv::BuildRows::MakeRows(projects, locals, "p", true).size());
  // n counts the directory builds; the local copies double the input, a constant factor that
  // leaves the fitted growth unchanged.
  state.SetComplexityN(count);
}
BENCHMARK(BM_RowsOfOneWideProject)->RangeMultiplier(4)->Range(1000, 64000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

} // namespace
