// A hook called with a 20-key map that answers a map, as the search labels
// and the bill-of-materials export call theirs: through the customiser, then
// through QtScript directly (Qt's own conversions), then through QJSEngine.

#include <ScriptMigration/ScriptCustomizerCore.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJSEngine>
#include <QScriptEngine>

namespace {

// Times one hook call over three routes, 100000 iterations each. Each benchmark makes the
// application object first and loads the script once, outside the timed loop. Inside the loop it
// converts the argument, calls the function, turns the result into a QVariant and checks its size,
// so the conversions are part of the measured time. The customiser's route also pays for its own
// result converter and error bookkeeping.
const QString kScript = QStringLiteral(
    "function idcard_compute(m) { var r = {}; for (var k in m) r[k] = m[k]; r.label = m.k0 + '/' + m.k1; return r; }");

// Even keys hold strings and odd ones doubles, so both kinds are converted: k2 is "value 2", k3 is
// 4.5.
QVariantMap Document() {
  QVariantMap map;
  for (int i = 0; i < 20; ++i)
    map.insert(QStringLiteral("k%1").arg(i), i % 2 ? QVariant(i * 1.5) : QVariant(QStringLiteral("value %1").arg(i)));
  return map;
}

// The hook is declared in the constructor because a load resolves the names declared so far; being
// mandatory, it makes a script without the function fail at load.
class Customizer : public kv::script::ScriptCustomizerCore {
public:
  explicit Customizer(bool host = true) : ScriptCustomizerCore(host) { declareMethod(0, "idcard_compute", true); }
};

// Built on the first call and shared by the benchmarks. argc and argv are static too, since
// QCoreApplication needs them for its whole life.
QCoreApplication& Application() {
  static int argc = 1;
  static char name[] = "ScriptCallBench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
  return application;
}

void CustomizerCall(benchmark::State& state) {
  Application();
  Customizer customizer;
  if (!customizer.initializeScriptCustomizer(kScript)) state.SkipWithError("script refused");
  const QList<QVariant> arguments{Document()};
  for (auto _ : state) {
    QVariant result = customizer.callMethod(0, arguments);
    // The script copies the 20 keys and adds "label", hence 21. The invalid variant of a failed
    // call gives an empty map and is caught here as well.
    if (result.toMap().size() != 21) state.SkipWithError("call failed");
    benchmark::DoNotOptimize(result);
  }
}

void RawQtScriptCall(benchmark::State& state) {
  Application();
  QScriptEngine engine;
  engine.evaluate(kScript);
  QScriptValue function = engine.globalObject().property(QStringLiteral("idcard_compute"));
  const QVariantMap document = Document();
  for (auto _ : state) {
    QScriptValue result = function.call(engine.globalObject(), QScriptValueList{engine.toScriptValue(document)});
    QVariant variant = result.toVariant();
    if (variant.toMap().size() != 21) state.SkipWithError("call failed");
    benchmark::DoNotOptimize(variant);
  }
}

void QJSEngineCall(benchmark::State& state) {
  Application();
  QJSEngine engine;
  engine.evaluate(kScript);
  QJSValue function = engine.globalObject().property(QStringLiteral("idcard_compute"));
  const QVariantMap document = Document();
  for (auto _ : state) {
    QJSValue result = function.call(QJSValueList{engine.toScriptValue(document)});
    QVariant variant = result.toVariant();
    if (variant.toMap().size() != 21) state.SkipWithError("call failed");
    benchmark::DoNotOptimize(variant);
  }
}

BENCHMARK(CustomizerCall)->Iterations(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawQtScriptCall)->Iterations(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(QJSEngineCall)->Iterations(100000)->Unit(benchmark::kMicrosecond);

} // namespace
