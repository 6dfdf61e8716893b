// The stable sort of 100,000 configuration names in natural order, as the
// session and the configuration selector do it, beside Qt's collator with
// numeric mode on (ICU underneath on Debian), case ignored, on the same
// names in the same locale. Two pairs: comparing the texts at each step
// (lessByName beside QCollator::compare), and with a key made once per name
// (the list's own sort beside QCollatorSortKey).

#include <LumerisPlugin/ConfigurationList.h>

#include <benchmark/benchmark.h>

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using kv::client::ConfigurationList;

constexpr int kNames = 100'000;
// A locale that collates (C and C.UTF-8 compare code points); both sides use it.
const char* const kLocale = "fr_FR.utf8";

// Names as builds declare them: a few words, mixed case and accents,
// numbers of varying width, many repeats of a prefix.
const std::vector<ConfigurationList::Entry>& Entries() {
  static const std::vector<ConfigurationList::Entry> entries = [] {
    const char* const words[] = {"Option", "option", "Variante", "Série", "Config", "Équipement", "Pack", "Level"};
    std::mt19937 random(7);
    std::vector<ConfigurationList::Entry> made;
    made.reserve(kNames);
    for (int i = 0; i < kNames; ++i) {
      QString name = QString::fromUtf8(words[random() % 8]) + QLatin1Char(' ') + QString::number(random() % 5000);
      if (random() % 3 == 0) name += QStringLiteral(" rev ") + QString::number(random() % 40);
      made.push_back({"conf" + std::to_string(i), name, QString()});
    }
    return made;
  }();
  return entries;
}

bool SetLocale(benchmark::State& state) {
  if (std::setlocale(LC_ALL, kLocale)) return true;
  state.SkipWithError("the fr_FR.utf8 locale is not installed");
  return false;
}

// Reports how many comparisons one sort of the names asks with `less`,
// counted in an untimed sort of its own, so the two sides of a pair can be
// seen to do like work.
template <class tLess> void CountComparisons(benchmark::State& state, tLess less) {
  std::vector<ConfigurationList::Entry> entries = Entries();
  double comparisons = 0;
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const ConfigurationList::Entry& a, const ConfigurationList::Entry& b) {
                     ++comparisons;
                     return less(a, b);
                   });
  state.counters["comparisons"] = comparisons;
}

QCollator NumericCollator() {
  QCollator collator{QLocale(QStringLiteral("fr_FR"))};
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  return collator;
}

void BM_StableSortLessByName(benchmark::State& state) {
  if (!SetLocale(state)) return;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<ConfigurationList::Entry> entries = Entries();
    state.ResumeTiming();
    std::stable_sort(entries.begin(), entries.end(), &ConfigurationList::lessByName);
    benchmark::DoNotOptimize(entries.data());
  }
  CountComparisons(state, &ConfigurationList::lessByName);
}
BENCHMARK(BM_StableSortLessByName)->Unit(benchmark::kMillisecond);

void BM_StableSortQCollatorCompare(benchmark::State& state) {
  if (!SetLocale(state)) return;
  const QCollator collator = NumericCollator();
  const auto less = [&](const ConfigurationList::Entry& a, const ConfigurationList::Entry& b) {
    return collator.compare(a.name, b.name) < 0;
  };
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<ConfigurationList::Entry> entries = Entries();
    state.ResumeTiming();
    std::stable_sort(entries.begin(), entries.end(), less);
    benchmark::DoNotOptimize(entries.data());
  }
  CountComparisons(state, less);
}
BENCHMARK(BM_StableSortQCollatorCompare)->Unit(benchmark::kMillisecond);

// The list's own sort, which makes a key per name, beside the peer's sort
// keys and sort; the list is filled (copies, the id index) untimed.
void BM_ConfigurationListSortByName(benchmark::State& state) {
  if (!SetLocale(state)) return;
  for (auto _ : state) {
    state.PauseTiming();
    ConfigurationList list;
    for (const ConfigurationList::Entry& entry : Entries()) list.insert(entry);
    state.ResumeTiming();
    list.sortByName();
    benchmark::DoNotOptimize(&list);
    state.PauseTiming();
    list.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ConfigurationListSortByName)->Unit(benchmark::kMillisecond);

void BM_StableSortQCollatorSortKey(benchmark::State& state) {
  if (!SetLocale(state)) return;
  const QCollator collator = NumericCollator();
  struct Keyed {
    QCollatorSortKey key;
    const ConfigurationList::Entry* entry;
  };
  for (auto _ : state) {
    std::vector<Keyed> keyed;
    keyed.reserve(Entries().size());
    for (const ConfigurationList::Entry& entry : Entries()) keyed.push_back({collator.sortKey(entry.name), &entry});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key.compare(b.key) < 0; });
    benchmark::DoNotOptimize(keyed.data());
  }
}
BENCHMARK(BM_StableSortQCollatorSortKey)->Unit(benchmark::kMillisecond);

} // namespace
