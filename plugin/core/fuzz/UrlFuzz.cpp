// Other programs on the machine send lumeris URLs: any text must either be
// refused with a reason or give an operation whose fields hold together; a
// box that is accepted is always a real box.
#include <LumerisPlugin/LumerisUrlRequest.h>

#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
  using kv::client::LumerisUrlRequest;
  const LumerisUrlRequest request = LumerisUrlRequest::Parse(QUrl(text), 1.0);
  if ((request.operation == LumerisUrlRequest::Refused) == request.warning.isEmpty()) std::abort();
  switch (request.operation) {
  case LumerisUrlRequest::Download:
  case LumerisUrlRequest::Show:
    if (request.task.isEmpty()) std::abort();
    break;
  case LumerisUrlRequest::Search:
    if (request.cql.isEmpty()) std::abort();
    break;
  case LumerisUrlRequest::Select:
    if (request.mode < 1 || request.mode > 13 || (request.mode & 2)) std::abort();
    if (request.designation == LumerisUrlRequest::Box) {
      const QVariantList box = request.filterData.toList();
      if (box.size() != 8) std::abort();
      for (int axis = 0; axis < 3; ++axis)
        if (!(box[axis].toDouble() < box[axis + 3].toDouble())) std::abort();
    } else if (request.filterData.toString().isEmpty()) {
      std::abort();
    }
    break;
  case LumerisUrlRequest::Refused:
    break;
  }
  return 0;
}
