// The display text of markup values as a row fill makes it: values of
// 128 KB and 256 KB, deep (nested lists) and wide (one line break per
// line). Goal: under 50 ms for the 128 KB value. Beside it, a QTextDocument
// loading a whole nested value of 8 and 16 KB: the cost that grows with the
// square of the nesting, which the head keeps away.

#include <LumerisPlugin/MetadataValueText.h>

#include "OffscreenApplication.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QTextDocument>
#include <QVariant>

namespace {

/// "<div>" and then `repeat` until the value holds at least `bytes`
/// characters.
QString Markup(const char* repeat, int bytes) {
  QString text = QStringLiteral("<div>");
  const QString unit = QString::fromLatin1(repeat);
  text.reserve(bytes + unit.size());
  while (text.size() < bytes) text += unit;
  return text;
}

// `repeat` is what the value repeats: nested lists, or lines.
void BM_MetadataValueText(benchmark::State& state, const char* repeat) {
  pluginbench::OffscreenApplication();
  const QVariant value(Markup(repeat, int(state.range(0))));
  QString text;
  kv::client::MetadataValueType type = kv::client::MVT_Default;
  for (auto _ : state) {
    kv::client::metadataValueToText(value, text, type);
    benchmark::DoNotOptimize(text.data());
  }
  if (type != kv::client::MVT_Html) state.SkipWithError("not read as markup");
}
BENCHMARK_CAPTURE(BM_MetadataValueText, nested, "<ol><li>")
    ->Arg(128 << 10)->Arg(256 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MetadataValueText, wide, "line of text<br>")
    ->Arg(128 << 10)->Arg(256 << 10)->Unit(benchmark::kMillisecond);

void BM_QTextDocumentWholeNested(benchmark::State& state) {
  pluginbench::OffscreenApplication();
  const QString value = Markup("<ol><li>", int(state.range(0)));
  for (auto _ : state) {
    QTextDocument document;
    document.setHtml(value);
    QString text = document.toPlainText();
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_QTextDocumentWholeNested)->Arg(8 << 10)->Arg(16 << 10)->Unit(benchmark::kMillisecond);

} // namespace
