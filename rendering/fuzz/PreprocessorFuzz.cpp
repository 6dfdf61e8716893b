// Runs the shader preprocessor over arbitrary text with two defines and an
// include folder that does not exist: whatever the directives, it must end
// (malformed and endless ones stop it), and a failed run leaves the text as
// it was.

#include <qzRendering/qzShader.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    std::cout.setstate(std::ios::failbit);
    return true;
  }();
  (void)quiet;
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string source = input;
  const std::vector<std::string> defines = {"A 1", "B"};
  qz::qzShader shader("fuzz");
  if (!shader.preprocess(source, &defines, "/nonexistent-qz-shaders/", nullptr) && source != input) std::abort();
  return 0;
}
