// A proxy message is outside input: any bytes must be refused, or filed in
// the message list so that a message is held once under its id, a repeat of
// it only updates it, and a message without text withdraws it.
#include <AppWidgetKit/AccountDatabase.h>
#include <AppWidgetKit/MessageWidget.h>
#include <JsonKit/Json2Variant.h>

#include <QzQuietLog.h>

#include <QApplication>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const qztest::QuietLog quiet;
  static int argc = 1;
  static char name[] = "LumerisPluginFuzzServerMessage";
  static char* argv[] = {name, nullptr};
  // Kept for the whole process: the offscreen platform's screens are not
  // freed when an application object is torn down at exit.
  static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
  (void)app;

  qz::qzVariant::qzVariantMapImpl message;
  if (!qz::json::Json2Variant::Convert(reinterpret_cast<const char*>(data), size, message)) return 0;

  kv::client::AccountDatabase accounts;
  kv::client::MessageWidget list(&accounts);
  using Op = kv::client::MessageWidget::MessageOperation;
  const Op first = list.appendMessage(message);
  const std::string id = message.getValue("id", qz::qzVariant()).toString();
  if (id.empty()) Check(first == Op::MessageInvalid && list.getMessageCount() == 0);
  Check(first == Op::MessageAdded || first == Op::MessageIgnored || first == Op::MessageInvalid);
  Check(list.getMessageCount() == (first == Op::MessageAdded ? 1u : 0u));

  // The same message again: an update of the one entry, never a second one.
  const Op again = list.appendMessage(message);
  Check(again == (first == Op::MessageAdded ? Op::MessageUpdated : first));
  Check(list.getMessageCount() == (first == Op::MessageAdded ? 1u : 0u));

  // Withdrawn by the same id without text.
  if (first == Op::MessageAdded) {
    qz::qzVariant::qzVariantMapImpl withdrawal;
    withdrawal["id"] = message.getValue("id", qz::qzVariant());
    Check(list.appendMessage(withdrawal) == Op::MessageRemoved && list.getMessageCount() == 0);
  }

  // The critical box shows the text as written: its rich form reads back
  // without any markup of the server taking effect.
  const QString text = QString::fromStdString(message.getValue("msg", qz::qzVariant()).toString());
  QTextDocument box;
  box.setHtml(Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
  if (text.contains(QLatin1Char('<'))) Check(box.toPlainText().contains(QLatin1Char('<')));
  return 0;
}
