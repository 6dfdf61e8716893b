// The panel's filter pass over 1,000 cards (each asking the customizer's
// card hook for its texts) beside 1,000 calls of the same hook straight
// through QtScript. The cards are bound to a session without services: the
// pass touches no 3D view.

#include <LumerisTasks/AnnotationTaskWidget.h>
#include <LumerisTasks/MetaAnnotationCustomizer.h>
#include <LumerisTasks/MetaAnnotationList.h>
#include <LumerisTasks/MetaAnnotationModel.h>
#include <LumerisTasks/MetaAnnotationWidget.h>

#include <LumerisWidgets/WidgetBuilder.h>
#include <TaskCore/Container.h>
#include <TaskCore/Session.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QScriptEngine>

namespace {

// Shared by both benchmarks, so one iteration of either covers the same number of cards: 5 ms per
// iteration means 5 µs per card.
constexpr int kCards = 1000;

// getInformationDisplay is the hook being compared. For Json(7) it returns the header "Valve 7"
// and one line, "Comments", with "check the seal".
const QString kScript = QStringLiteral(
    "function getVersion() { return 1; }\n"
    "function getAnnotationType() { return ['Valve']; }\n"
    "function getRasterData() { return []; }\n"
    "function getFormEditor(type) { return []; }\n"
    "function getInformationDisplay(type, json, json3d) {\n"
    "  return {header: json.title, listContent: [{key: 'Comments', value: json.comments}]}; }\n"
    "function onEvent(name, type, json, json3d, extra) { return [json, json3d]; }\n");

// Only the title changes with i. The word "seal" stands in every comment and in no title.
QVariantMap Json(int i) {
  return {{"title", QStringLiteral("Valve %1").arg(i)}, {"comments", "check the seal"}};
}

void EnsureApplication() {
  // QApplication keeps references to argc and argv, so they must live as long as it does; being
  // static, they and the application are also set up only once for both benchmarks.
  static int argc = 1;
  static char name[] = "AnnotationPanelBench";
  static char* argv[] = {name, nullptr};
  // Must come before the application is built, which reads the variable; a platform already chosen
  // in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication application(argc, argv);
}

void PanelItemVisibility(benchmark::State& state) {
  EnsureApplication();
  kv::client::MetaAnnotationCustomizer customizer;
  // SkipWithError does not return: the setup below still runs, but the timed loop then makes no
  // iterations.
  if (!customizer.initializeScriptCustomizer(kScript)) state.SkipWithError("script refused");
  kv::asset::Session session;
  auto* container = new kv::asset::Container();
  session.addContainer(container, -1);
  auto* list = new kv::client::MetaAnnotationList();
  container->addContent(list, nullptr, true);
  for (int i = 0; i < kCards; ++i) {
    auto* model = new kv::client::MetaAnnotationModel();
    model->setType(QStringLiteral("Valve"));
    model->setJsonContent(Json(i));
    container->addContent(model, nullptr, true);
    // The list holds ids rather than models, so each model joins the container first.
    list->push_back(model->getContentId());
  }
  kv::client::WidgetBuilder builder(nullptr, nullptr);
  // The panel borrows its cards from the builder, so the factory is registered before the panel is
  // bound to the list. Declared earlier, the builder also outlives the panel.
  builder.registerWidgetFactory<kv::client::MetaAnnotationWidget>(nullptr);
  kv::client::AnnotationTaskWidget panel(nullptr, &customizer, &builder);
  panel.setMetaAnnotationListId(&session, container->getContainerId(), list->getContentId());
  // With fewer cards the pass would do less work and no longer compare with the raw calls.
  if (panel.getCards().size() != kCards) state.SkipWithError("cards missing");
  // Keeps the new text from setting off slots of the panel, so the filter pass runs where the loop
  // calls it.
  panel.findChild<QLineEdit*>(QStringLiteral("annotationSearchEdit"))->blockSignals(true);
  panel.findChild<QLineEdit*>(QStringLiteral("annotationSearchEdit"))
      ->setText(QStringLiteral("SEAL"));
  for (auto _ : state) panel.updateItemVisibility();
  // Unbinds the panel while the session and the list still exist; the loop has ended, so this is
  // not timed.
  panel.setMetaAnnotationListId(nullptr, QByteArray(), QByteArray());
}
BENCHMARK(PanelItemVisibility)->Unit(benchmark::kMillisecond);

void RawHookCalls(benchmark::State& state) {
  EnsureApplication();
  QScriptEngine engine;
  engine.evaluate(kScript);
  // Looked up once, outside the loop, so the timing holds the calls and not the search for the
  // function.
  QScriptValue hook = engine.globalObject().property(QStringLiteral("getInformationDisplay"));
  // Built beforehand to keep the formatting of titles out of the timing.
  std::vector<QVariantMap> jsons;
  for (int i = 0; i < kCards; ++i) jsons.push_back(Json(i));
  for (auto _ : state) {
    for (const QVariantMap& json : jsons) {
      // Turning the map into a script value is timed with each call; the last argument is an empty
      // json3d.
      const QScriptValue result = hook.call(
          QScriptValue(), {QScriptValue(QStringLiteral("Valve")), engine.toScriptValue(json),
                           engine.toScriptValue(QVariantMap())});
      // Converting the result back is part of the measured cost, and DoNotOptimize keeps the
      // compiler from dropping it.
      benchmark::DoNotOptimize(result.toVariant());
    }
  }
}
BENCHMARK(RawHookCalls)->Unit(benchmark::kMillisecond);

} // namespace
