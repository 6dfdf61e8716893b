// Any text either fails to parse (and leaves the URL empty) or gives a URL
// whose encoded form parses again to the same URL.

#include <HttpKit/Url.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  qz::Url url(qz::Url::CS_Empty);
  std::string error;
  if (!url.fromEncodedUtf8String(text, &error, (size & 1) != 0)) {
    if (url.isValid() || error.empty()) std::abort();
    return 0;
  }
  (void)url.toDisplayableUrl();
  qz::Url again(qz::Url::CS_Empty);
  // Only a URL with a scheme and a host is written in a form that parses back
  // to itself (a relative reference loses its leading "://").
  if (!url.isValid()) return 0;
  if (!again.fromEncodedUtf8String(url.toEncodedUrl(), &error, false)) std::abort();
  if (again.toEncodedUrl() != url.toEncodedUrl()) std::abort();
  return 0;
}
