// 1,000 card and migration hook calls through the meta annotation
// customizer, beside the same script called straight through QtScript and
// through QJSEngine with Qt's own conversions.

#include <LumerisTasks/MetaAnnotationCustomizer.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJSEngine>
#include <QScriptEngine>

namespace {

// Each benchmark iteration makes this many hook calls, so a reported time of 5 ms means 5 µs per
// call. The customizer benchmarks go through initializeScriptCustomizer and its hook methods; the
// raw ones evaluate the same script and call getInformationDisplay directly. Loading the script
// happens before the timed loop in all four, so only calls and value conversions are measured.
constexpr int kCalls = 1000;

// With the record from Json(), getInformationDisplay returns the header "Valve 12" and one list
// entry holding "check the seal"; onEvent sets rev to 2 and returns both objects.
const QString kScript = QStringLiteral(
    "function getVersion() { return 1; }\n"
    "function getAnnotationType() { return ['Valve']; }\n"
    "function getRasterData() { return []; }\n"
    "function getFormEditor(type) { return []; }\n"
    "function getInformationDisplay(type, json, json3d) {\n"
    "  return {header: json.title, listContent: [{key: 'Comments', value: json.comments}]}; }\n"
    "function onEvent(name, type, json, json3d) { json.rev = 2; return [json, json3d]; }\n");

QVariantMap Json() {
  return {{"title", "Valve 12"}, {"comments", "check the seal"}, {"rev", 1}, {"owner", "team a"}};
}

QVariantMap View() {
  return {{"ver", "6.27"},
          {"origin", QVariantList{1, 2, 3}},
          {"normal", QVariantList{0, 0, 1}},
          {"axis", QVariantList{1, 0, 0}},
          {"metadata", QVariantMap()},
          {"annotations", QVariantList{QVariantMap{{"type", "text"}, {"name", "Valve"}}}}};
}

// Qt allows one application object per process, so the benchmarks share this static one and call
// it before creating a customizer or engine.
QCoreApplication& Application() {
  static int argc = 1;
  static char name[] = "MetaAnnotationHookBench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
  return application;
}

void CustomizerInformations(benchmark::State& state) {
  Application();
  kv::client::MetaAnnotationCustomizer customizer;
  // An error reported before the loop makes the benchmark library skip the loop, so a refused
  // script gives no timing.
  if (!customizer.initializeScriptCustomizer(kScript)) state.SkipWithError("script refused");
  const QVariantMap json = Json(), view = View();
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      // Header and items are fresh for each call, so no call sees the output of the one before.
      QString header;
      QList<QVariant> items;
      customizer.getInformations(QStringLiteral("Valve"), json, view, header, items);
      benchmark::DoNotOptimize(header);
    }
  }
}

void CustomizerMigration(benchmark::State& state) {
  Application();
  kv::client::MetaAnnotationCustomizer customizer;
  if (!customizer.initializeScriptCustomizer(kScript)) state.SkipWithError("script refused");
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      // The call takes both maps as modifiable arguments, so they are rebuilt each time and every
      // call starts with rev at 1. Building them is part of the measured time.
      QVariantMap json = Json(), view = View();
      customizer.migrateMetaAnnotationJsonContent(QStringLiteral("Valve"), json, view);
      benchmark::DoNotOptimize(json);
    }
  }
}

void RawQtScriptInformations(benchmark::State& state) {
  Application();
  QScriptEngine engine;
  engine.evaluate(kScript);
  // The function is looked up once, which keeps evaluation and lookup out of the loop.
  QScriptValue function = engine.globalObject().property(QStringLiteral("getInformationDisplay"));
  const QVariantMap json = Json(), view = View();
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      // Both maps are converted to script values on every call and the result is converted back
      // below, so the figure includes conversions in both directions.
      QScriptValue result =
          function.call(engine.globalObject(),
                        QScriptValueList{QScriptValue(QStringLiteral("Valve")),
                                         engine.toScriptValue(json), engine.toScriptValue(view)});
      QVariant variant = result.toVariant();
      benchmark::DoNotOptimize(variant);
    }
  }
}

void QJSEngineInformations(benchmark::State& state) {
  Application();
  QJSEngine engine;
  engine.evaluate(kScript);
  // Declared after the engine, so the function value is destroyed before the engine it belongs to.
  QJSValue function = engine.globalObject().property(QStringLiteral("getInformationDisplay"));
  const QVariantMap json = Json(), view = View();
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      // QJSValue::call takes no this object, unlike the QtScript call; the three arguments are the
      // same.
      QJSValue result =
          function.call(QJSValueList{QJSValue(QStringLiteral("Valve")), engine.toScriptValue(json),
                                     engine.toScriptValue(view)});
      QVariant variant = result.toVariant();
      benchmark::DoNotOptimize(variant);
    }
  }
}

} // namespace

BENCHMARK(CustomizerInformations)->Unit(benchmark::kMillisecond);
BENCHMARK(CustomizerMigration)->Unit(benchmark::kMillisecond);
BENCHMARK(RawQtScriptInformations)->Unit(benchmark::kMillisecond);
BENCHMARK(QJSEngineInformations)->Unit(benchmark::kMillisecond);
