/*
 * Streams a directed graph to a file piece by piece: the code here keeps the order of calls, the
 * escaping and the error state, while derived writers supply the format through hooks such as
 * writeNode and writeEdge. mSection moves from Closed to Nodes, to Links at the first edge, and
 * back to Closed, so every node must be added before the first edge. A stream error turns it to
 * Failed, after which open, add and close all answer false.
 */
#include <qzPgDatabase/DirectedGraphStreamer.h>


#include <cctype>

namespace qz::pg {

DirectedGraphStreamerInterface::~DirectedGraphStreamerInterface() = default;

std::string DirectedGraphStreamerInterface::Escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Unsigned, because a plain char can be negative from 0x80 up and the control character test
    // below would then drop UTF-8 text.
    const auto byte = static_cast<unsigned char>(c);
    // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are no XML characters either.
    if (byte == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
      // Skips two bytes here and the third by the loop's own increment, so the whole sequence is
      // dropped.
      i += 2;
      continue;
    }
    switch (c) {
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '&': out += "&amp;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&apos;"; break;
    default:
      // XML 1.0 allows no control character but tab, line feed and return.
      if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
      if (byte == 0x7F) break;
      out += c;
    }
  }
  return out;
}

bool DirectedGraphStreamerInterface::check() {
  if (!mStream.good()) mSection = Failed;
  return mSection != Failed;
}

bool DirectedGraphStreamerInterface::openGraphFile(const std::string& path) {
  if (mSection != Closed) return false;
  mStream.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!mStream.is_open()) {
    mSection = Failed;
    return false;
  }
  mSection = Nodes;
  mEdges = 0;
  writeHeader();
  return check();
}

bool DirectedGraphStreamerInterface::addNode(std::uint32_t id, const std::string& label,
                                             const std::string& colour, const std::string& info) {
  if (mSection != Nodes) return false;
  std::string argb;
  // Anything but six hex digits leaves argb empty, and the node is still written, without a
  // colour; "1a2b3c" becomes "#FF1A2B3C".
  bool hex = colour.size() == 6;
  for (const char c : colour) hex = hex && std::isxdigit(static_cast<unsigned char>(c));
  if (hex) {
    argb = "#FF";
    for (const char c : colour) argb += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  writeNode(id, Escape(label), argb, Escape(info));
  return check();
}

bool DirectedGraphStreamerInterface::addEdge(std::uint32_t source, std::uint32_t target) {
  if (mSection == Nodes) {
    writeLinksBegin();
    mSection = Links;
  }
  if (mSection != Links) return false;
  writeEdge(source, target);
  ++mEdges;
  return check();
}

bool DirectedGraphStreamerInterface::closeGraphFile() {
  if (mSection != Nodes && mSection != Links) {
    if (mStream.is_open()) mStream.close();
    mSection = Failed;
    return false;
  }
  // The flag tells the writer which section is still open: without edges, writeLinksBegin never
  // ran.
  writeFooter(mSection == Links);
  mStream.flush();
  const bool ok = mStream.good();
  mStream.close();
  // Buffered output may fail as late as the flush or the close, so both are checked before success
  // is reported.
  mSection = ok && !mStream.fail() ? Closed : Failed;
  return mSection == Closed;
}

} // namespace qz::pg
