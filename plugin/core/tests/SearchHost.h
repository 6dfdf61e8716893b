#pragma once
// The started plug-in with its search field, whose solver is a table that
// answers part searches with as many found parts as the test asks (the
// test cluster's builds hold no metadata index to search). The two search
// histories point at lists of the test.
#include "PendingTableImplementation.h"
#include "ViewerWithHub.h"

#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/SearchEditWidget.h>
#include <LumerisPlugin/SearchResultController.h>
#include <LumerisPlugin/SearchResultsItem.h>
#include <LumerisPlugin/SearchResultsWidget.h>

#include <TaskCore/ConfContext.h>
#include <TaskCore/UseCaseSearchParts.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <functional>
#include <string>
#include <vector>

namespace searchtest {

struct SearchRequest {
  std::string query;
  bool visibleOnly = false;
  int maxResults = 0;
};

class PartsTable
    : public plugintest::PendingTableImplementation<kv::client::UseCaseSearchParts, SearchRequest> {
public:
  using PendingTableImplementation::PendingTableImplementation;
  /// Found parts 1 to `found`, named "part N", with literal-free metadata.
  int found = 0;
  std::vector<std::string> searchErrors;
  std::string getImplementationDebugString() const override { return "PartsTable"; }

protected:
  SearchRequest read(const kv::client::UseCaseSearchParts& input) const override {
    return {input.getQueryString(), input.isLimitResultToVisibilityCtx(), input.getMaxResultCount()};
  }
  void fill(const SearchRequest&, kv::client::UseCaseSearchParts& answer) const override {
    for (int index = 1; index <= found; ++index) {
      kv::PartResult part;
      part.partId = kv::tPartId(std::uint32_t(index), kv::BuildSource);
      part.documentName = QStringLiteral("part %1").arg(index);
      part.metadata[QStringLiteral("id")] = part.documentName;
      part.inVisibilityContext = true;
      answer.getPartResult().push_back(part);
    }
    answer.getSearchErrors() = searchErrors;
  }
  void handOver(kv::client::UseCaseSearchParts& answer, kv::client::UseCaseSearchParts& result) const override {
    result.getPartResult().swap(answer.getPartResult());
    result.getSearchErrors() = answer.getSearchErrors();
  }
};

struct SearchHost {
  SearchHost() {
    if (!v.ok) return;
    main = v.plugin->editKevraneWidget();
    main->resize(1000, 900);
    // The layout settles (the filter strip of the activated consultation
    // task takes its place above the view) before anything is measured.
    QCoreApplication::processEvents();
    field = main->getSearchEditWidget();
    controller = v.plugin->editKevraneDisplay()->editSearchResultController();
    if (!field || !controller) return;
    list = field->getResultsWidget();
    edit = field->findChild<QLineEdit*>(QStringLiteral("searchEdit"));
    field->setUseCaseSolver(plugintest::MakeTableSolver(table));
    controller->editSearchHistory().setList(&sessionHistory);
    controller->editTaskSearchHistory().setList(&taskHistory);
    // The build's start has ended its configuration update before the test
    // acts (see answerSearches).
    ok = edit != nullptr && until([&] { return configurationSettled(); });
  }
  ~SearchHost() {
    if (controller) {
      controller->editSearchHistory().setList(nullptr);
      controller->editTaskSearchHistory().setList(nullptr);
    }
  }
  template <class T> T* child(const char* name) const { return field->findChild<T*>(QString::fromLatin1(name)); }
  template <class T> T* listChild(const char* name) const { return list->findChild<T*>(QString::fromLatin1(name)); }
  /// Runs the event loop until the condition holds, at most 5 s.
  static bool until(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
  }
  /// Searches `text` and lets the table answer with `found` parts.
  bool search(const QString& text, int found) {
    table->found = found;
    field->setSearchText(text);
    field->search();
    if (!table->pending()) return false;
    return answerSearches();
  }
  /// Answers the field's searches until none is awaited and the active
  /// configuration context has no update running or left to report. The
  /// field runs its search again when such an update ends (the build's
  /// start and each newly activated task begin one, a query to the build,
  /// done whenever the server answers), and that search empties the rows
  /// until it is answered: the rows are what the user sees only then.
  bool answerSearches() {
    return until([&] {
      if (table->pending()) table->answer();
      return configurationSettled() && edit->isEnabled() && !table->pending();
    });
  }
  bool configurationSettled() const {
    const kv::client::ConfContext* conf = v.plugin->editContext()->getConfContext();
    return !conf || (!conf->isAsyncDocumentUpdating() && !conf->hasAsyncDocumentPendingSignals());
  }
  std::vector<QString> rowLabels() const {
    std::vector<QString> labels;
    for (const kv::client::SearchResultsItem* item : list->getItems()) labels.push_back(item->getLabel());
    return labels;
  }

  lumerisplugintest::StartedViewer v{false, {{QStringLiteral("engine"), QStringLiteral("software")}}};
  kv::client::KevraneWidget* main = nullptr;
  kv::client::SearchEditWidget* field = nullptr;
  kv::client::SearchResultsWidget* list = nullptr;
  kv::client::SearchResultController* controller = nullptr;
  QLineEdit* edit = nullptr;
  PartsTable* table = nullptr;
  QStringList sessionHistory;
  QStringList taskHistory;
  bool ok = false;
};

} // namespace searchtest
