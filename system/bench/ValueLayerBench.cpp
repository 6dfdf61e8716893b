// The value layer's hot paths: variant trees (every setting, document and
// database row travels as one) and the string toolbox, measured beside
// nlohmann::json doing the same job on the same input. The ratio is the
// figure that counts.

#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzVariant.h>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using qz::qzStringUtils;
using qz::qzVariant;
using Map = qzVariant::qzVariantMapImpl;
using List = qzVariant::qzVariantListImpl;

// A document tree: `records` records, each a map of 8 scalar fields and a
// nested map of 4 more, under "records/rNNNNN".
std::string recordKey(int i) { return "r" + qzStringUtils::fromInt(i, 5); }

Map makeVariantTree(int records) {
  Map root;
  // all refers to the map held inside root, so filling it fills the tree that is returned.
  Map& all = root.editValue("records", qzVariant(qzVariant::MAP)).editMap();
  for (int i = 0; i < records; ++i) {
    Map record;
    record["id"] = i;
    record["name"] = "part number " + std::to_string(i);
    record["mass"] = i * 0.25;
    record["visible"] = (i % 2) == 0;
    record["material"] = "steel";
    record["revision"] = "A." + std::to_string(i % 7);
    record["owner"] = "team-" + std::to_string(i % 13);
    record["checked"] = i % 3;
    Map& meta = record.editValue("meta", qzVariant(qzVariant::MAP)).editMap();
    meta["created"] = qzVariant(qzVariant::DateTime(1700000000000LL + i));
    meta["source"] = "import";
    meta["layer"] = i % 16;
    meta["tolerance"] = 0.001;
    // meta refers into record, so its fields have to be set before record is moved away here.
    all[recordKey(i)] = std::move(record);
  }
  return root;
}

// Mirrors makeVariantTree key for key, so that paired benchmarks handle the same data; a field
// added to one belongs in the other. The one difference in kind is "created", a plain integer here
// and a DateTime there.
nlohmann::json makeJsonTree(int records) {
  nlohmann::json root;
  // operator[] turns the null root into an object and adds a null member, which becomes an object
  // itself when the first record is stored.
  nlohmann::json& all = root["records"];
  for (int i = 0; i < records; ++i) {
    nlohmann::json record;
    record["id"] = i;
    record["name"] = "part number " + std::to_string(i);
    record["mass"] = i * 0.25;
    record["visible"] = (i % 2) == 0;
    record["material"] = "steel";
    record["revision"] = "A." + std::to_string(i % 7);
    record["owner"] = "team-" + std::to_string(i % 13);
    record["checked"] = i % 3;
    nlohmann::json& meta = record["meta"];
    meta["created"] = 1700000000000LL + i;
    meta["source"] = "import";
    meta["layer"] = i % 16;
    meta["tolerance"] = 0.001;
    all[recordKey(i)] = std::move(record);
  }
  return root;
}

std::vector<std::string> lookupPaths(int records, int count) {
  // The fixed seed gives the variant and the JSON lookup the same sequence of paths.
  std::mt19937 random(42);
  // Both bounds are inclusive, so the picks stop at records - 1 and every path exists in a tree of
  // that many records. records must be at least 1.
  std::uniform_int_distribution<int> pick(0, records - 1);
  std::vector<std::string> paths;
  paths.reserve(count);
  for (int i = 0; i < count; ++i)
    paths.push_back("records/" + recordKey(pick(random)) + "/meta/layer");
  return paths;
}

// Each record counts 14 nodes: 8 scalars, the meta map, its 4 values and the record itself.
constexpr int kRecords = 10000; // about 150 000 nodes

void BM_VariantTreeBuild(benchmark::State& state) {
  // The temporary tree is destroyed at the end of the statement, so each iteration times the
  // formatting of the strings, the build and the teardown.
  for (auto _ : state) benchmark::DoNotOptimize(makeVariantTree(kRecords));
}
void BM_JsonTreeBuild(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(makeJsonTree(kRecords));
}

void BM_VariantTreeCopy(benchmark::State& state) {
  const Map tree = makeVariantTree(kRecords);
  for (auto _ : state) {
    // The copy dies at the end of the iteration, so its destruction is timed as well.
    Map copy(tree);
    benchmark::DoNotOptimize(copy);
  }
}
void BM_JsonTreeCopy(benchmark::State& state) {
  const nlohmann::json tree = makeJsonTree(kRecords);
  for (auto _ : state) {
    // Parentheses matter here: with braces, some compilers would build an array holding one copy
    // of the tree.
    nlohmann::json copy(tree);
    benchmark::DoNotOptimize(copy);
  }
}

void BM_VariantFindPath(benchmark::State& state) {
  const Map tree = makeVariantTree(kRecords);
  const std::vector<std::string> paths = lookupPaths(kRecords, 4096);
  std::size_t i = 0;
  for (auto _ : state) {
    // The mask works as a modulo because 4096 is a power of two: lookup 4096 starts again at path
    // 0. A different number of paths needs a different mask.
    const qzVariant* found = tree.findPath(paths[i++ & 4095].c_str(), '/');
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations());
}
void BM_JsonPointerLookup(benchmark::State& state) {
  const nlohmann::json tree = makeJsonTree(kRecords);
  std::vector<nlohmann::json::json_pointer> pointers;
  // A JSON pointer has to begin with a slash. The pointers are parsed here, before the loop, so
  // only the walk down the tree is timed, while findPath receives its path as text on every call.
  for (const std::string& path : lookupPaths(kRecords, 4096)) pointers.emplace_back("/" + path);
  std::size_t i = 0;
  for (auto _ : state) {
    const nlohmann::json& found = tree.at(pointers[i++ & 4095]);
    // Passing the address keeps the lookup alive for the optimiser without copying the value.
    benchmark::DoNotOptimize(&found);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_VariantFlatten(benchmark::State& state) {
  const Map tree = makeVariantTree(kRecords);
  for (auto _ : state) {
    Map flat;
    tree.toFlattenMap(flat, '/');
    benchmark::DoNotOptimize(flat);
  }
}
void BM_JsonFlatten(benchmark::State& state) {
  const nlohmann::json tree = makeJsonTree(kRecords);
  for (auto _ : state) benchmark::DoNotOptimize(tree.flatten());
}

void BM_VariantMergeWith(benchmark::State& state) {
  // base holds records 0 to 4999 and update 0 to 9999, so half of the update meets existing keys
  // and half is new.
  const Map base = makeVariantTree(kRecords / 2);
  const Map update = makeVariantTree(kRecords);
  for (auto _ : state) {
    // The merge changes its target, so each iteration starts from a fresh copy; the JSON
    // counterpart pays for the same copy.
    Map merged(base);
    merged.mergeWith(update, false);
    benchmark::DoNotOptimize(merged);
  }
}
void BM_JsonMergePatch(benchmark::State& state) {
  const nlohmann::json base = makeJsonTree(kRecords / 2);
  const nlohmann::json update = makeJsonTree(kRecords);
  for (auto _ : state) {
    nlohmann::json merged(base);
    // In a merge patch a null value deletes its key; these trees hold no nulls, so the patch only
    // adds and overwrites.
    merged.merge_patch(update);
    benchmark::DoNotOptimize(merged);
  }
}

void BM_VariantToString(benchmark::State& state) {
  const Map tree = makeVariantTree(kRecords);
  for (auto _ : state) benchmark::DoNotOptimize(tree.toString());
}
void BM_JsonDump(benchmark::State& state) {
  const nlohmann::json tree = makeJsonTree(kRecords);
  for (auto _ : state) benchmark::DoNotOptimize(tree.dump());
}

// Typing text: integers, reals with a decimal comma, plain words.
std::vector<std::string> cellTexts() {
  // The three kinds alternate, so successive calls meet a different kind each time: i = 2 adds
  // "74", "2,25" and "name2". The total is 3072 texts, which is not a power of two, hence the
  // modulo in the loops that use them.
  std::vector<std::string> texts;
  for (int i = 0; i < 1024; ++i) {
    texts.push_back(std::to_string(i * 37));
    texts.push_back(std::to_string(i) + ",25");
    texts.push_back("name" + std::to_string(i));
  }
  return texts;
}

void BM_VariantBuildFromString(benchmark::State& state) {
  const std::vector<std::string> texts = cellTexts();
  std::size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(qzVariant::BuildFromString(texts[i++ % texts.size()]));
  state.SetItemsProcessed(state.iterations());
}
void BM_JsonParseScalar(benchmark::State& state) {
  const std::vector<std::string> texts = cellTexts();
  std::size_t i = 0;
  for (auto _ : state) {
    // Numbers parse as JSON, the rest stays text: the same job done the JSON way.
    const std::string& text = texts[i++ % texts.size()];
    // With exceptions turned off, text that is not JSON yields a discarded value instead of a
    // throw. "74" becomes a number, but "2,25" fails at the comma and, like "name2", is kept as
    // text.
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) value = text;
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_StringSplit(benchmark::State& state) {
  std::string line;
  for (int i = 0; i < 64; ++i) line += "field" + std::to_string(i) + ";";
  for (auto _ : state) benchmark::DoNotOptimize(qzStringUtils::Split(line, ';', false));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
}

void BM_StringTrimAndCollapse(benchmark::State& state) {
  const std::string text = "   a  lot \t of   \t\t white   space   in   this   text   ";
  for (auto _ : state) {
    // Each pass works on its own copy, so the input is the same every time whatever the call does
    // to its argument; the copy is part of the figure.
    std::string copy = text;
    benchmark::DoNotOptimize(qzStringUtils::trimAndRemoveConsecutiveSpaces(copy));
  }
}

// Sorts 1000 part names; with a locale name, under that collation (the
// process locale, as the application sets it from the user's environment).
void naturalSort(benchmark::State& state, const char* localeName) {
  std::vector<std::string> names;
  // The fixed seed makes the plain and the French run sort the same names in the same starting
  // order.
  std::mt19937 random(7);
  for (int i = 0; i < 1000; ++i)
    names.push_back("Part_" + std::to_string(random() % 5000) + "_rev" + std::to_string(i % 17));
  // setlocale returns null when the locale is not installed, and the benchmark is then skipped
  // before its loop. A null localeName leaves the process locale as it is.
  if (localeName && !std::setlocale(LC_ALL, localeName)) {
    state.SkipWithError("locale not installed");
    return;
  }
  for (auto _ : state) {
    // Sorting a fresh copy keeps the input shuffled; sorting in place would hand every later pass
    // a list already in order.
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end(), qzStringUtils::UTF8NaturalSortFunction);
    benchmark::DoNotOptimize(sorted);
  }
  // The locale belongs to the whole process, so it goes back to the startup default before the
  // benchmarks that follow.
  if (localeName) std::setlocale(LC_ALL, "C");
}

void BM_StringNaturalSort(benchmark::State& state) { naturalSort(state, nullptr); }
void BM_StringNaturalSortFrench(benchmark::State& state) { naturalSort(state, "fr_FR.UTF-8"); }

// The third component decides: 10 is greater than 9 as a number, although "10" sorts before "9" as
// text.
void BM_StringCompareSoftwareVersion(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(qzStringUtils::compareSoftwareVersion("3.2.10.4512", "3.2.9.9999", 4));
}

void BM_StringFromFloat(benchmark::State& state) {
  double value = 0.1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(qzStringUtils::fromFloat(value, 6, false));
    // The step gives every call a different number: 0.1, 1.47, 2.84 and so on.
    value += 1.37;
  }
}

void BM_StringUtf8Validate(benchmark::State& state) {
  std::string text;
  // The phrase mixes sequences of one, two and three bytes: 16 characters in 21 bytes, or 5376
  // bytes for the whole text.
  for (int i = 0; i < 256; ++i) text += "Prüfstück Ø12 – ";
  for (auto _ : state) benchmark::DoNotOptimize(qzStringUtils::IsUtf8String(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// Benchmarks run in the order of registration, so each variant figure is printed next to its JSON
// counterpart.
BENCHMARK(BM_VariantTreeBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonTreeBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VariantTreeCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonTreeCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VariantFindPath);
BENCHMARK(BM_JsonPointerLookup);
BENCHMARK(BM_VariantFlatten)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonFlatten)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VariantMergeWith)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonMergePatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VariantToString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VariantBuildFromString);
BENCHMARK(BM_JsonParseScalar);
BENCHMARK(BM_StringSplit);
BENCHMARK(BM_StringTrimAndCollapse);
BENCHMARK(BM_StringNaturalSort)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StringNaturalSortFrench)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StringCompareSoftwareVersion);
BENCHMARK(BM_StringFromFloat);
BENCHMARK(BM_StringUtf8Validate);

} // namespace
