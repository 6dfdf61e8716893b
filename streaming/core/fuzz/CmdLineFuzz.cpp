// Cuts the input at zero bytes into an argument list and decodes it, and
// also decodes the input as the payload behind either marker. Whatever the
// input, decoding ends cleanly, and a list that changed re-encodes to a pair
// that decodes to the same arguments.

#include <LiveGenCore/ofCmdLineEncoder.h>

#include <qzOpenSSL/qzBase64.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(const std::vector<std::string>& args) {
  const std::vector<std::string> out = ofCmdLineEncoder::DecodeCmdLineUtf8(args);
  if (out == args) return;
  if (ofCmdLineEncoder::DecodeCmdLineUtf8(ofCmdLineEncoder::EncodeCmdLineUtf8(out)) != out) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  check(args);
  std::string payload;
  qz::base64Encode(data, size, payload, qz::BASE64_URL);
  check({"-argenc", payload});
  check({"prog", "-argencz", payload, "x"});
  return 0;
}
