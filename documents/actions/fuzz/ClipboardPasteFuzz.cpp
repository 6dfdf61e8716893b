// Puts arbitrary bytes on the clipboard under each content format and the
// annotation-view format, and reads them back the way the paste side does:
// the simple translator, the object-group translator for each group target,
// and the annotation action adding views to an annotation content. Every
// extraction must leave its three lists parallel, and every content it
// hands out must be in no container.

#include <TaskCore/AddRemoveAnnotationAction.h>
#include <TaskCore/AnnotationModel.h>
#include <TaskCore/Container.h>
#include <TaskCore/CopyContentAction.h>
#include <TaskCore/PasteAnnotationAction.h>
#include <TaskCore/PasteContentSimpleTranslator.h>
#include <TaskCore/PasteObjectGroupTranslator.h>
#include <TaskCore/ServicesInterface.h>

#include <qzSystem/qzLog.h>

#include "ContentModelsTestSupport.h"
#include "QuietContentModels.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUndoStack>

#include <cstdint>
#include <cstdlib>
#include <iterator>

#ifndef QZ_CLIPBOARD_FUZZ_ENTRY
#define QZ_CLIPBOARD_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

const char* const kTypes[] = {"layer",  "colorBucket", "exportBucket", "objectGroup", "camera",
                              "drawing", "annotation", "colors",       "legend"};

void Extract(kv::client::PasteContentTranslatorInterface& translator) {
  kv::client::PasteContentTranslatorInterface::tContents contents;
  kv::client::PasteContentTranslatorInterface::tReferencedContents referenced;
  kv::client::PasteContentTranslatorInterface::tResources resources;
  const bool extracted = translator.extractContentsFromClipboard(contents, referenced, resources);
  Check(contents.size() == referenced.size());
  Check(extracted == !contents.empty());
  for (const kv::asset::Content* content : contents) Check(content && !content->getContainer());
  kv::client::PasteContentTranslatorInterface::FreeContents(contents, referenced);
}

} // namespace

extern "C" int QZ_CLIPBOARD_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
  const contenttest::QuietContentModels scope;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
  contenttest::ActionServices services;
  kv::client::ServicesInterface bundle{&services};

  for (const char* type : kTypes) {
    const QString format = kv::client::CopyContentAction::sMimeTypePrefix + type;
    auto* mime = new QMimeData();
    mime->setData(format, bytes);
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
    kv::client::PasteContentSimpleTranslator simple;
    simple.configureTranslator(&bundle, {format});
    Extract(simple);
    for (const char* target : {"layer", "colorBucket", "exportBucket"}) {
      kv::client::PasteObjectGroupTranslator groups;
      groups.configureTranslator(&bundle, target);
      Extract(groups);
    }
  }

  kv::asset::Container container;
  auto* annotations = new kv::client::AnnotationModel();
  Check(container.addContent(annotations, nullptr, true));
  kv::client::AddRemoveAnnotationAction action(&services.mManager, &bundle);
  action.setDataForAdd(&container, annotations->getContentId(), bytes);
  action.trigger();
  QUndoStack& stack = services.mManager.editUndoStack();
  Check(stack.count() <= 1);
  stack.undo();
  Check(annotations->getAnnotationCount() == 0);
  stack.clear();
  return 0;
}
