// Interval texts and date-times come from the build's database: any bytes
// must give well-formed range records and never read past the text. The
// first line of the input is a date-time format, the rest the text.
#include <LumerisPlugin/LiteralFilterValues.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 14)) return 0;
  const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
  const int newline = input.indexOf(QLatin1Char('\n'));
  const QStringList formats = newline < 0 ? QStringList() : QStringList{input.left(newline)};
  const QString text = newline < 0 ? input : input.mid(newline + 1);
  for (bool dates : {false, true}) {
    const QVariantList records =
        kv::client::LiteralFilterValues::ReadIntervals(text, dates, formats);
    if (records.isEmpty()) std::abort();
    for (const QVariant& record : records) {
      const QVariantList fields = record.toList();
      if (fields.size() != 5 || fields[2].type() != QVariant::Bool ||
          fields[3].type() != QVariant::Bool)
        std::abort();
      if (!dates && fields[0].type() == QVariant::String && !text.contains(fields[0].toString()))
        std::abort();
    }
  }
  const QVariant seconds = kv::client::LiteralFilterValues::ParseDateTime(text, formats);
  if (!seconds.isNull() && seconds.type() != QVariant::LongLong) std::abort();
  return 0;
}
