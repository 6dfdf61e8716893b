// Exporting 10,000 meta annotations, each with its data and 3D view, to one
// compact JSON file, beside Qt's own conversion of the same root object
// (QJsonDocument) and beside the project's converter alone.

#include <LumerisTasks/MetaAnnotationCustomizer.h>
#include <LumerisTasks/MetaAnnotationExportAction.h>
#include <LumerisTasks/MetaAnnotationList.h>
#include <LumerisTasks/MetaAnnotationModel.h>

#include <JsonQtKit/Json2Qt.h>
#include <TaskCore/Container.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/factory.h>

#include "../tests/support/GenericView.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <memory>

namespace {

// Three benchmarks time the same prepared data: the export action, Qt's JSON conversion and the
// project's converter. They share one Document, built on first use and then only passed on for
// reading or exporting. Setup before each timed loop stays out of the figures, so the action's
// time covers a whole trigger, while the other two time only the conversion of a root map made
// beforehand.
constexpr int kAnnotations = 10000;

// Qt requires argc and argv to stay valid as long as the application object, so all of them are
// static.
QCoreApplication& Application() {
  static int argc = 1;
  static char name[] = "MetaAnnotationExportBench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
  return application;
}

/// A container with the list of kAnnotations meta annotations, built once.
class Document {
public:
  Document() {
    Application();
    kv::asset::factory::RegisterContent(&kv::client::MetaAnnotationModel::CreateInstance);
    kv::asset::factory::RegisterContent(&kv::client::MetaAnnotationList::CreateInstance);
    mList = new kv::client::MetaAnnotationList();
    mContainer.addContent(mList, nullptr, true);
    // The view is built once and handed to all models, so they differ only in their JSON content.
    const QVariantMap view = tasklibtest::GenericView(mCustomizer);
    for (int i = 0; i < kAnnotations; ++i) {
      auto* model = new kv::client::MetaAnnotationModel();
      std::vector<kv::asset::Content*> aggregated;
      model->instanciateAggregatedContent(aggregated);
      // The model and its aggregated contents go into the container first, because the 3D content
      // set below is given that container to work with.
      mContainer.addContent(model, nullptr, true);
      for (kv::asset::Content* content : aggregated) mContainer.addContent(content, nullptr, true);
      // Titles run from "Valve 0" to "Valve 9999" and sizes repeat from 0 to 39; for i = 85 the
      // size is 5.
      model->setJsonContent({{"title", QStringLiteral("Valve %1").arg(i)},
                             {"comments", "check the seal"},
                             {"size", i % 40},
                             {"owner", "team a"}});
      model->setAnnotation3DJsonContent(view, &mContainer, &mCustomizer);
      // The list takes the content id, not the pointer.
      mList->push_back(model->getContentId());
    }
  }

  // Members are destroyed in reverse order, so the container goes before the customizer its
  // contents were set up with.
  kv::client::MetaAnnotationCustomizer mCustomizer;
  kv::asset::Container mContainer;
  kv::client::MetaAnnotationList* mList = nullptr;
};

// Built by whichever benchmark runs first. The application finishes construction inside the
// Document constructor, so at exit the document is destroyed before it.
Document& Shared() {
  static Document document;
  return document;
}

void ExportAction(benchmark::State& state) {
  Document& document = Shared();
  QTemporaryDir folder;
  kv::client::ServicesInterface services;
  kv::client::MetaAnnotationExportAction action(&services, nullptr);
  const QString path = folder.filePath("annotations.json");
  // Set once outside the loop, so each trigger writes to the same path in the temporary folder.
  action.setData(&document.mContainer, document.mList,
                 kv::client::ExportServicesInterface::ExportFileNames(path, QString()), nullptr,
                 nullptr, nullptr);
  for (auto _ : state) {
    action.trigger();
    if (!action.isLastFileWritten()) state.SkipWithError("file not written");
  }
}
BENCHMARK(ExportAction)->Unit(benchmark::kMillisecond);

void QJsonDocumentOfRoot(benchmark::State& state) {
  Document& document = Shared();
  // The root map is built outside the loop; the timed part is fromVariant and toJson together.
  const QVariantMap root =
      kv::client::MetaAnnotationExportAction::BuildDocument(document.mContainer, *document.mList);
  for (auto _ : state)
    benchmark::DoNotOptimize(QJsonDocument::fromVariant(root).toJson(QJsonDocument::Compact));
}
BENCHMARK(QJsonDocumentOfRoot)->Unit(benchmark::kMillisecond);

void Json2QtOfRoot(benchmark::State& state) {
  Document& document = Shared();
  const QVariantMap root =
      kv::client::MetaAnnotationExportAction::BuildDocument(document.mContainer, *document.mList);
  for (auto _ : state) {
    // A new array in each iteration makes every conversion start from empty output, with its
    // allocations counted.
    QByteArray text;
    benchmark::DoNotOptimize(qz::json::Json2Qt::Convert(root, text, false));
  }
}
BENCHMARK(Json2QtOfRoot)->Unit(benchmark::kMillisecond);

} // namespace
