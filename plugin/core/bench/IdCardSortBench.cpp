// The natural sort of one level of identity-card entries, 10,000 and
// 100,000 names, beside Qt's collator with numeric mode on (ICU underneath
// on Debian) and case ignored, sorting the same names in the same locale.
// Both sides sort a fresh copy of the same entries; the copy is outside the
// timing.

#include <LumerisPlugin/IdCardParser.h>

#include <benchmark/benchmark.h>

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <clocale>
#include <random>
#include <vector>

namespace {

using kv::client::tIdCardEntry;

const char* const kLocale = "fr_FR.utf8";

// Attribute names as scripts make them: words, mixed case and accents,
// numbers of varying width.
std::vector<tIdCardEntry> MakeEntries(int count) {
  const char* const words[] = {"Material", "material", "Longueur", "Épaisseur", "Bolt", "Série", "Diameter", "Zone"};
  std::mt19937 random(11);
  std::vector<tIdCardEntry> entries(static_cast<std::size_t>(count));
  for (tIdCardEntry& entry : entries) {
    entry.mName = QString::fromUtf8(words[random() % 8]) + QLatin1Char(' ') + QString::number(random() % 5000);
    if (random() % 3 == 0) entry.mName += QStringLiteral(" x") + QString::number(random() % 40);
  }
  return entries;
}

bool SetLocale(benchmark::State& state) {
  if (std::setlocale(LC_ALL, kLocale)) return true;
  state.SkipWithError("the fr_FR.utf8 locale is not installed");
  return false;
}

void BM_IdCardSortEntries(benchmark::State& state) {
  if (!SetLocale(state)) return;
  const std::vector<tIdCardEntry> source = MakeEntries(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<tIdCardEntry> entries = source;
    state.ResumeTiming();
    kv::client::IdCardParser::sortEntries(entries);
    benchmark::DoNotOptimize(entries.data());
  }
}
BENCHMARK(BM_IdCardSortEntries)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_IdCardSortQCollator(benchmark::State& state) {
  if (!SetLocale(state)) return;
  QCollator collator{QLocale(QStringLiteral("fr_FR"))};
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  const std::vector<tIdCardEntry> source = MakeEntries(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<tIdCardEntry> entries = source;
    state.ResumeTiming();
    std::sort(entries.begin(), entries.end(), [&](const tIdCardEntry& a, const tIdCardEntry& b) {
      return collator.compare(a.mName, b.mName) < 0;
    });
    benchmark::DoNotOptimize(entries.data());
  }
}
BENCHMARK(BM_IdCardSortQCollator)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace
