// The context menu, copy and paste of a sketch, on the offscreen platform's
// clipboard (it keeps any format within the process).
#include "SketchFixture.h"

#include <Drawing/ImageResourceId.h>
#include <Drawing/PrimitiveText.h>

#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCryptographicHash>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QTest>
#include <QTimer>

namespace kv::drawing::controller::testing {
namespace {

// Built from the constant the copy action itself uses, so the tests look for the format under the
// key the code writes.
const QString kSketchFormat = QString::fromLatin1(CopyAction::kMimeType);

// The clipboard takes ownership of the data and frees it when it is replaced. Callers therefore
// pass a fresh object each time and never delete it or set it twice.
void setClipboard(QMimeData* data) { QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard); }

class Clipboard : public SketchFixture {
protected:
  /// Right-clicks at a sketch point and reads the menu that opens; empty
  /// when none does.
  QStringList menuAt(QPointF sketchPoint) {
    QStringList entries;
    bool opened = false;
    QTimer reader;
    // The reader polls rather than looking once, because the menu opens at some later turn of the
    // event loop. It is started before the event is sent, so it also ticks if the menu runs a loop
    // of its own.
    reader.setInterval(10);
    QObject::connect(&reader, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      // Separators are left out and a disabled entry gets the suffix " (off)", so one list
      // comparison covers the order, the texts and the enabled state.
      for (QAction* action : menu->actions())
        if (!action->isSeparator()) entries << action->text() + (action->isEnabled() ? "" : " (off)");
      opened = true;
      // Closing the menu lets whatever waits on it return. The actions keep the data the menu gave
      // them, which the tests use by triggering them afterwards.
      menu->close();
    });
    reader.start();
    const QPoint pixel = at(sketchPoint);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pixel, view.viewport()->mapToGlobal(pixel));
    QApplication::sendEvent(view.viewport(), &event);
    // The request is queued; wait for it and the menu, never for long.
    for (int turn = 0; turn < 200 && !opened; ++turn) QTest::qWait(10);
    return entries;
  }
  void paste() {
    auto* action = static_cast<PasteAction*>(manager.getActionByName("DrawingPasteAction"));
    // The action gets its targets here directly, so pasting needs no menu to be opened first.
    action->setData(&sketch, &controller, true);
    action->activate(QAction::Trigger);
  }
};

TEST_F(Clipboard, MenuOffersCopyAndPasteAndItemEntriesForTheClickedItem) {
  add(rectangleAt(-100, -50, 200, 100));
  // The clipboard is shared by the whole process. Empty data replaces what an earlier test left
  // there, which would otherwise enable Paste.
  setClipboard(new QMimeData());
  EXPECT_EQ(menuAt({500, 300}), (QStringList{"Copy (off)", "Paste (off)"}));

  auto* text = new QMimeData();
  text->setText("note");
  setClipboard(text);
  itemAt(0)->graphicsItem()->setSelected(true);
  EXPECT_EQ(menuAt({0, 0}), (QStringList{"Copy", "Paste", "Bring to front", "Send to back", "Delete"}));

  // Delete, from that menu, acts on the clicked item.
  add(rectangleAt(300, 0));
  auto* remove = manager.getActionByName("DrawingDeleteAction");
  // Opening the menu at the origin is what hands Delete its item: the first rectangle spans -100
  // to 100, the second starts at 300. After the deletion the second one moves down to index 0,
  // hence the 300 read below.
  menuAt({0, 0});
  remove->activate(QAction::Trigger);
  ASSERT_EQ(sketch.count(), 1);
  EXPECT_EQ(stored(0, "rect").toList().value(0).toDouble(), 300.0);
}

TEST_F(Clipboard, MenuForAnItemGoneBeforeTheRequestArrivesIsDropped) {
  add(rectangleAt(-100, -50, 200, 100));
  const QPoint pixel = at({0, 0});
  QContextMenuEvent event(QContextMenuEvent::Mouse, pixel, view.viewport()->mapToGlobal(pixel));
  QApplication::sendEvent(view.viewport(), &event);  // queued: not shown yet
  sketch.removePrimitive(0);
  bool opened = false;
  // Should a menu open after all, this closes it, so that it cannot hold up the test or remain
  // open for the next one.
  QTimer::singleShot(0, [&] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      opened = true;
      popup->close();
    }
  });
  QTest::qWait(50);
  EXPECT_FALSE(opened);
}

TEST_F(Clipboard, CopyThenPasteAddsEqualPrimitivesAtTheEndInOneStep) {
  add(rectangleAt(0, 0));
  add({{"type", "Line"}, {"line", QVariantList{0, 0, 10, 10}}});
  itemAt(0)->graphicsItem()->setSelected(true);
  itemAt(1)->graphicsItem()->setSelected(true);
  menuAt({50, 25});  // fills Copy with the edited primitives
  manager.getActionByName("DrawingCopyAction")->activate(QAction::Trigger);
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_TRUE(data->hasFormat(kSketchFormat));
  EXPECT_FALSE(data->data(kSketchFormat).contains('\n'));

  paste();
  ASSERT_EQ(sketch.count(), 4);
  // Two primitives pasted, yet a single entry on the stack: one undo takes both back.
  ASSERT_EQ(stack().count(), 1);
  EXPECT_EQ(stack().command(0)->text(), "Create primitive");
  for (int i = 0; i < 2; ++i) {
    QVariantMap copied, pasted;
    sketch.get(i)->toQVariantMap(copied);
    sketch.get(i + 2)->toQVariantMap(pasted);
    // z follows the position in the sketch, so a copy at index 2 cannot have the z of its source
    // at index 0. Everything else must be equal.
    copied.remove("z");
    pasted.remove("z");
    EXPECT_EQ(pasted, copied) << i;
  }
}

TEST_F(Clipboard, ImagePasteStoresThePictureUnderItsContentId) {
  QImage picture(7, 5, QImage::Format_ARGB32);
  picture.fill(QColor(10, 20, 30));
  // The same picture is pasted twice: two primitives and two calls to the store, but one stored
  // entry, since equal content gives an equal id.
  for (int round = 0; round < 2; ++round) {
    auto* data = new QMimeData();
    data->setImageData(picture);
    setClipboard(data);
    paste();
  }
  ASSERT_EQ(sketch.count(), 2);
  const QByteArray id = sketch.get(0)->resourceId();
  EXPECT_EQ(sketch.get(1)->resourceId(), id);
  EXPECT_EQ(resources.added, 2);
  ASSERT_EQ(resources.store.size(), 1);

  // The recipe worked out apart from the library: SHA-1 of the Base64 PNG
  // text, its length as 32-bit little-endian, Base64, framed.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // The id depends on the exact PNG bytes. The picture goes through a pixmap because saving the
  // image directly could encode another pixel format and so give another hash.
  QPixmap::fromImage(picture).save(&buffer, "png");
  const QByteArray base64 = png.toBase64();
  QByteArray key = QCryptographicHash::hash(base64, QCryptographicHash::Sha1);
  const quint32 n = static_cast<quint32>(base64.size());
  // Lowest byte first: a length of 300 (0x12c) is appended as 2c 01 00 00.
  key.append(char(n & 0xff)).append(char((n >> 8) & 0xff)).append(char((n >> 16) & 0xff)).append(char(n >> 24));
  EXPECT_EQ(id, "img_" + key.toBase64() + ".png");
  // 20 hash bytes and 4 length bytes make 24, which is 32 Base64 characters without padding;
  // "img_" and ".png" add 4 each.
  EXPECT_EQ(id.size(), 40);
  // The store holds the PNG itself, not the Base64 text that was hashed.
  EXPECT_FALSE(QImage::fromData(resources.store.value(id), "png").isNull());

  controller.setModel(nullptr, nullptr);  // no resources: nothing pasted
  paste();
  EXPECT_EQ(sketch.count(), 2);
}

TEST_F(Clipboard, TextPastesAsWrittenAndTheSketchFormatWins) {
  // With false the style is only stored, without an undo step. New text takes its border size from
  // it, as checked below.
  controller.setParameters({{"borderSize", 2}}, false);
  // HTML on the clipboard only switches the result to rich text; its content is not used. The
  // plain text is then escaped: "<" becomes "&lt;", the newline "<br/>", and the "&" of "&amp;"
  // becomes "&amp;" itself, giving "&amp;amp;". Without HTML the text is stored untouched.
  struct Case {
    const char* plain;
    const char* html;  // null: no HTML on the clipboard
    bool rich;
    const char* stored;
  } const cases[] = {
      {"a<b &amp;", nullptr, false, "a<b &amp;"},
      {"a<b\n&amp;", "<b>x</b>", true, "a&lt;b<br/>&amp;amp;"},
  };
  for (const Case& c : cases) {
    sketch.clear();
    auto* data = new QMimeData();
    data->setText(QString::fromUtf8(c.plain));
    if (c.html) data->setHtml(QString::fromUtf8(c.html));
    setClipboard(data);
    paste();
    ASSERT_EQ(sketch.count(), 1) << c.plain;
    auto* text = qobject_cast<model::PrimitiveText*>(sketch.get(0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->isRichText(), c.rich);
    EXPECT_EQ(text->html(), QString::fromUtf8(c.stored));
    // The box is centred horizontally on the sketch's origin: -256 + 512 / 2 = 0.
    EXPECT_EQ(text->pos(), QPointF(-256, -128));
    EXPECT_EQ(text->width(), 512.0f);
    EXPECT_EQ(text->borderSize(), 2);
  }

  sketch.clear();
  auto* both = new QMimeData();
  both->setText("plain");
  both->setData(kSketchFormat, R"([{"type":"Rectangle","rect":[1,2,3,4]}])");
  setClipboard(both);
  paste();
  ASSERT_EQ(sketch.count(), 1);
  EXPECT_EQ(sketch.get(0)->type(), "Rectangle");
}

// Every prefix of a valid payload, and the bytes a JSON reader trips over,
// paste without harm: at most the primitives that parse, as one step.
TEST_F(Clipboard, CutAndBrokenPayloadsPasteCleanly) {
  const QByteArray payload =
      R"([{"type":"Rectangle","rect":[1,2,3,4],"parameters":{"borderSize":2}},)"
      R"({"type":"Text","pos":[0,0],"width":10,"html":"h\u00e9"},7,"x",null,[],{"type":"Line","line":[0,0,1,1]}])";
  QList<QByteArray> inputs;
  // Runs from the empty payload to the whole one. A shorter prefix lacks the closing bracket and
  // is not valid JSON, so even its complete first objects must not be pasted.
  for (int length = 0; length <= payload.size(); ++length) inputs << payload.left(length);
  // The explicit size 3 keeps the zero byte inside the array; without it the data would end after
  // "[". The long run of brackets tries very deep nesting.
  inputs << "{}" << "[" << QByteArray("[\0]", 3) << "[1e999999]" << QByteArray(100000, '[');
  for (const QByteArray& bytes : inputs) {
    auto* data = new QMimeData();
    data->setData(kSketchFormat, bytes);
    setClipboard(data);
    paste();
    const bool whole = bytes == payload;
    EXPECT_EQ(sketch.count(), whole ? 3 : 0) << bytes.left(60).constData();
    // Each input must start from an empty sketch, or the counts would add up.
    sketch.clear();
  }
}

} // namespace
} // namespace kv::drawing::controller::testing
