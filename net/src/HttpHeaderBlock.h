#pragma once

// Follows the header blocks of a reply as libcurl hands over their lines.

#include <cstddef>
#include <cstring>

namespace qz::http::impl {

/// libcurl takes a connection closed inside the header block of a reply for
/// a whole reply without body; a reply has arrived only once the blank line
/// that ends its header block came. Each status line opens a block (an
/// interim 1xx reply and each redirection followed have their own), the
/// blank line closes it: complete means the last block was closed.
class HeaderBlock {
public:
  void reset() { mComplete = false; }
  void see(const char* line, std::size_t length) {
    if (length >= 5 && std::memcmp(line, "HTTP/", 5) == 0) mComplete = false;
    else if ((length == 2 && line[0] == '\r' && line[1] == '\n') || (length == 1 && line[0] == '\n'))
      mComplete = true;
  }
  bool isComplete() const { return mComplete; }

  static constexpr const char* kCutText = "the reply ended inside its header block";

private:
  bool mComplete = false;
};

} // namespace qz::http::impl
