#include <qzPgDatabase/DirectedGraphStreamer.h>


#include <cctype>

namespace qz::pg {

DirectedGraphStreamerInterface::~DirectedGraphStreamerInterface() = default;

std::string DirectedGraphStreamerInterface::Escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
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
  writeFooter(mSection == Links);
  mStream.flush();
  const bool ok = mStream.good();
  mStream.close();
  mSection = ok && !mStream.fail() ? Closed : Failed;
  return mSection == Closed;
}

// DGML.

DirectedGraphStreamerDGML::~DirectedGraphStreamerDGML() = default;

void DirectedGraphStreamerDGML::writeHeader() {
  mStream << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
             "<DirectedGraph xmlns=\"http://schemas.microsoft.com/vs/2009/dgml\" "
             "GraphDirection=\"BottomToTop\" Layout=\"Sugiyama\">\n"
             "  <Nodes>\n";
}

void DirectedGraphStreamerDGML::writeNode(std::uint32_t id, const std::string& label,
                                          const std::string& argb, const std::string& info) {
  mStream << "    <Node Id=\"" << id << "\"";
  if (!label.empty()) mStream << " Label=\"" << label << "\"";
  if (!argb.empty()) mStream << " Background=\"" << argb << "\"";
  if (!info.empty()) mStream << " Info=\"" << info << "\"";
  mStream << " />\n";
}

void DirectedGraphStreamerDGML::writeLinksBegin() { mStream << "  </Nodes>\n  <Links>\n"; }

void DirectedGraphStreamerDGML::writeEdge(std::uint32_t source, std::uint32_t target) {
  mStream << "    <Link Source=\"" << source << "\" Target=\"" << target << "\" />\n";
}

void DirectedGraphStreamerDGML::writeFooter(bool linksOpen) {
  mStream << (linksOpen ? "  </Links>\n" : "  </Nodes>\n") << "</DirectedGraph>\n";
}

// GraphML.

DirectedGraphStreamerGraphML::~DirectedGraphStreamerGraphML() = default;

void DirectedGraphStreamerGraphML::writeHeader() {
  mStream << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
             "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\" "
             "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
             "xmlns:y=\"http://www.yworks.com/xml/graphml\" "
             "xsi:schemaLocation=\"http://graphml.graphdrawing.org/xmlns "
             "http://www.yworks.com/xml/schema/graphml/1.1/ygraphml.xsd\">\n"
             "  <key id=\"label\" for=\"node\" attr.name=\"label\" attr.type=\"string\"/>\n"
             "  <key id=\"info\" for=\"node\" attr.name=\"info\" attr.type=\"string\"/>\n"
             "  <key id=\"color\" for=\"node\" attr.name=\"color\" attr.type=\"string\"/>\n"
             "  <key id=\"ng\" for=\"node\" yfiles.type=\"nodegraphics\"/>\n"
             "  <key id=\"eg\" for=\"edge\" yfiles.type=\"edgegraphics\"/>\n"
             "  <graph id=\"G\" edgedefault=\"directed\">\n";
}

void DirectedGraphStreamerGraphML::writeNode(std::uint32_t id, const std::string& label,
                                             const std::string& argb, const std::string& info) {
  mStream << "    <node id=\"n" << id << "\">\n";
  if (!label.empty()) mStream << "      <data key=\"label\">" << label << "</data>\n";
  if (!info.empty()) mStream << "      <data key=\"info\">" << info << "</data>\n";
  // GraphML colours are #RRGGBB; the writer's colour is opaque anyway.
  if (!argb.empty()) mStream << "      <data key=\"color\">#" << argb.substr(3) << "</data>\n";
  mStream << "      <data key=\"ng\"><y:ShapeNode>";
  if (!argb.empty()) mStream << "<y:Fill color=\"#" << argb.substr(3) << "\" transparent=\"false\"/>";
  mStream << "<y:NodeLabel>" << label << "</y:NodeLabel></y:ShapeNode></data>\n    </node>\n";
}

void DirectedGraphStreamerGraphML::writeEdge(std::uint32_t source, std::uint32_t target) {
  mStream << "    <edge id=\"e" << mEdgeId++ << "\" source=\"n" << source << "\" target=\"n"
          << target << "\"><data key=\"eg\"><y:PolyLineEdge><y:Arrows source=\"none\" "
          << "target=\"standard\"/></y:PolyLineEdge></data></edge>\n";
}

void DirectedGraphStreamerGraphML::writeFooter(bool) { mStream << "  </graph>\n</graphml>\n"; }

} // namespace qz::pg
