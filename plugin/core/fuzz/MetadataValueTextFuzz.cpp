// Metadata values come from the customisation script, so any text: the
// display text must come back for every string (the rich-text guess, the
// tag search and the HTML load included), within a time bound whatever its
// length and nesting, with the kind the list picks the row by; lists of
// such strings alike. Inputs of up to 1 MiB are taken (run with -max_len
// to reach them); each conversion must end within two seconds.
#include <LumerisPlugin/MetadataValueText.h>

#include <QGuiApplication>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

/// Converts, and aborts when the conversion took longer than the bound.
void Convert(const QVariant& value, QString& text, kv::client::MetadataValueType& type) {
  const auto start = std::chrono::steady_clock::now();
  kv::client::metadataValueToText(value, text, type);
  Check(std::chrono::steady_clock::now() - start < std::chrono::seconds(2));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  static int argc = 1;
  static char name[] = "LumerisPluginFuzzMetadataValueText";
  static char* argv[] = {name, nullptr};
  // The HTML load lays text out with fonts: a GUI application, kept for the
  // whole process.
  static QGuiApplication* app = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
  (void)app;

  const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
  QString text;
  kv::client::MetadataValueType type = kv::client::MVT_Null;
  Convert(input, text, type);
  kv::client::MetadataValueType alone = kv::client::MVT_Null;
  kv::client::getMetadataValueType(input, alone);
  Check(type == alone);
  Check(type != kv::client::MVT_Null);
  if (type == kv::client::MVT_Default) Check(text == input);

  // The same text as the elements of a list, one per line.
  QVariantList list;
  for (const QString& line : input.split(QLatin1Char('\n'))) list.append(line);
  Convert(list, text, type);
  Check(type == kv::client::MVT_Default);
  Check(text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')));
  return 0;
}
