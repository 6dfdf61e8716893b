// Highlighting runs on the GUI thread for every fragment of every hit, so
// its cost per fragment is what counts: an ordinary search (100 hits of 5
// fragments), a user pattern that backtracks without end on a 60-character
// fragment, which the matcher's limits must keep short, and patterns that
// match to the end of a long fragment from every character.

#include <TaskCore/CqlToElastic.h>

#include <benchmark/benchmark.h>

#include <QStringList>

namespace {

void BM_HighlightHits(benchmark::State& state) {
  QStringList fragments;
  for (int hit = 0; hit < 100; ++hit)
    for (int fragment = 0; fragment < 5; ++fragment)
      fragments.push_back(QStringLiteral("part %1 of the <front> axle, bracket ABC-%2 welded").arg(hit).arg(fragment));
  const QStringList patterns{"*abc*", "*axle bracket*", "$part*"};
  QStringList out;
  for (auto _ : state) {
    kv::client::CqlToElastic::HighlightValues(fragments, patterns, out);
    benchmark::DoNotOptimize(out);
  }
  if (out.size() != fragments.size()) state.SkipWithError("a fragment was not highlighted");
  state.SetItemsProcessed(state.iterations() * fragments.size());
}
BENCHMARK(BM_HighlightHits)->Unit(benchmark::kMillisecond);

void BM_HighlightBacktrackingPattern(benchmark::State& state) {
  const QStringList fragments{QString(59, QLatin1Char('a')) + QLatin1Char('x')};
  const QStringList patterns{"*a*a*a*a*a*a*a*x", "*a*a*a*a*a*a*a*a*a*a*a*a*y*"};
  QStringList out;
  for (auto _ : state) {
    kv::client::CqlToElastic::HighlightValues(fragments, patterns, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HighlightBacktrackingPattern)->Unit(benchmark::kMicrosecond);

void BM_HighlightToTheEndOfALongFragment(benchmark::State& state) {
  const QStringList fragments{QString(static_cast<int>(state.range(0)), QLatin1Char('a')) + QLatin1Char('b')};
  const QStringList patterns{"***", "*a*b*"};
  QStringList out;
  for (auto _ : state) {
    kv::client::CqlToElastic::HighlightValues(fragments, patterns, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_HighlightToTheEndOfALongFragment)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

} // namespace
