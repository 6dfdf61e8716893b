#pragma once

// What the editors' fuzz targets share: the Qt application their widgets
// need and the input read as one JSON object.

#include <JsonQtKit/Json2Qt.h>

#include <QApplication>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>

namespace editorfuzz {

/// The input as a JSON object; false for an input above 16 KiB or that is
/// no JSON object. The first call makes the application, named `program`
/// (which must outlive the process, as the application does: the
/// offscreen platform's screens are not freed when one is torn down).
inline bool ReadInput(const std::uint8_t* data, std::size_t size, char* program, QVariantMap& input) {
  static int argc = 1;
  static char* argv[] = {program, nullptr};
  static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
  (void)app;
  if (size > (1u << 14)) return false;
  return qz::json::Json2Qt::Convert(reinterpret_cast<const char*>(data), size, input);
}

} // namespace editorfuzz
