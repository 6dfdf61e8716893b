// Feeds arbitrary bytes as slide drag data to a slide card through
// synthetic drop events, once as a move and once as a copy. A drop may
// only move or clone when the bytes are exactly one known-format id, and
// then names that id.

#include <LumerisTasks/PresentationContainer.h>
#include <LumerisTasks/SlideWidget.h>

#include <LumerisWidgets/ContentContainerInterface.h>
#include <LumerisWidgets/DragPayload.h>

#include "QzQuietLog.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>

#include <cstdint>
#include <cstdlib>

#ifndef QZ_SLIDE_DROP_FUZZ_ENTRY
#define QZ_SLIDE_DROP_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

/// The card's panel, reduced to the order of three slides "a", "b", "c":
/// the harness needs no documents, only what a drop asks of the panel.
class OrderOnly : public kv::client::ContentContainerInterface {
public:
  OrderOnly() : ContentContainerInterface(nullptr) {}
  void onContentWidgetClicked(const QByteArray&, Qt::KeyboardModifiers, bool) override {}
  void onContentWidgetDblClicked(const QByteArray&) override {}
  void onContentWidgetShowContextMenu(const QByteArray&, Qt::KeyboardModifiers, QMenu&,
                                      kv::client::PasteContentTranslatorInterface*, bool, bool,
                                      tMimeDataFiller, void*) override {}
  std::vector<QByteArray> getSelectedIds() const override { return {}; }
  int getOrder(const QByteArray& id) const override {
    return id == "a" ? 0 : id == "b" ? 1 : id == "c" ? 2 : -1;
  }

protected:
  void activeContent(const QByteArray&) override {}
};

} // namespace

extern "C" int QZ_SLIDE_DROP_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
  const qztest::QuietLog quiet;
  static int argc = 1;
  static char name[] = "LumerisTasksFuzzSlideDrop";
  static char* argv[] = {name, nullptr};
  // Kept for the whole process: the offscreen platform's screens are not
  // freed when an application object is torn down at exit.
  static QApplication* app =
      QApplication::instance() ? nullptr : new QApplication(argc, argv);
  (void)app;
  static OrderOnly panel;
  static kv::client::SlideWidget* card = [] {
    auto* widget = new kv::client::SlideWidget(nullptr);
    widget->setContentContainerInterface(&panel);
    return widget;
  }();

  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
  const auto reference = kv::client::DragPayload::ReadId(bytes);
  int emitted = 0;
  const auto onMove = QObject::connect(card, &kv::client::SlideWidget::move, [&](int from, int) {
    ++emitted;
    Check(reference && from == panel.getOrder(*reference));
  });
  const auto onClone = QObject::connect(
      card, &kv::client::SlideWidget::clone,
      [&](const QByteArray& id, int) {
        ++emitted;
        Check(reference && id == *reference);
      });
  for (const Qt::DropAction action : {Qt::MoveAction, Qt::CopyAction}) {
    QMimeData mime;
    mime.setData(QString::fromLatin1(kv::client::PresentationContainer::cSlideMimeType), bytes);
    QDropEvent event(QPointF(1, 1), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                     Qt::NoModifier);
    event.setDropAction(action);
    card->onDrop(&event, static_cast<int>(size % 2));
  }
  QObject::disconnect(onMove);
  QObject::disconnect(onClone);
  Check(emitted == (reference ? 2 : 0));
  Check(!reference || kv::client::DragPayload::Write({*reference}) == bytes);
  return 0;
}
