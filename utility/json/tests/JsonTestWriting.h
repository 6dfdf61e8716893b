#pragma once

// Shared by the writer tests: what a writer puts on a memory device.

#include <JsonKit/JsonStreamer.h>

#include <qzSystem/qzIoDeviceByteContainer.h>

#include <functional>
#include <string>

namespace jsontest {

struct Written {
  std::string text;
  bool ok; // the writer's state after end
};

/// begin(level), body, end, on a writer of type Writer over a string.
template <class Writer>
Written writeWith(qz::json::LevelType level, bool pretty,
                  const std::function<void(Writer&)>& body) {
  Written result;
  qz::qzIoDeviceByteContainer<std::string> device(result.text);
  Writer writer(&device, pretty);
  writer.begin(level);
  body(writer);
  writer.end();
  result.ok = writer.isStreamOk();
  return result;
}

} // namespace jsontest
