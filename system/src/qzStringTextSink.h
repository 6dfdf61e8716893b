#pragma once

#include "qzTextSink.h"

#include <cstddef>
#include <string>

namespace qz::impl {

// Appends to a std::string (ordinary paths only: it allocates).
class qzStringTextSink final : public qzTextSink {
public:
  explicit qzStringTextSink(std::string& text) : mText(text) {}
  using qzTextSink::append;
  void append(const char* text, std::size_t length) override { mText.append(text, length); }

private:
  std::string& mText;
};

} // namespace qz::impl
