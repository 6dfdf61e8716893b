// The search-result scanner over arbitrary bytes cut into arbitrary blocks:
// the hits, totals and verdicts never depend on where the blocks were cut.

#include <HttpKit/EsSearchResultParser.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class Collector : public qz::elasticsearch::SearchResultParserInterface {
public:
  std::vector<std::string> hits;

protected:
  void onHit(const std::string& id, const std::string& source, const std::string& score,
             const std::string& highlight, const std::string& type) override {
    hits.push_back(id + '\0' + source + '\0' + score + '\0' + highlight + '\0' + type);
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t step = 1 + data[0] % 17;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const std::size_t length = size - 1;

  Collector whole, cut;
  const bool wholeOk = whole.addData(text, length);
  bool cutOk = true;
  for (std::size_t at = 0, n = step; at < length; at += n, n = n * 3 % 31 + 1) {
    // Each block copied alone so that a read past it is caught.
    const std::vector<char> block(text + at, text + at + std::min(n, length - at));
    cutOk = cut.addData(block.data(), block.size()) && cutOk;
  }
  std::string wholeReport, cutReport;
  const bool wholeEnd = whole.finish(&wholeReport);
  const bool cutEnd = cut.finish(&cutReport);
  if (wholeOk != cutOk || wholeEnd != cutEnd || wholeReport != cutReport) std::abort();
  if (whole.hits != cut.hits || whole.getTotalHitCount() != cut.getTotalHitCount() ||
      whole.getScrollId() != cut.getScrollId())
    std::abort();
  return 0;
}
