/*
 * Writes the graph as DGML, an XML format in which nodes and links sit in two separate lists,
 * through the hooks the base class calls in file order. Label and info arrive already escaped and
 * the colour as "#AARRGGBB", so all of them go into the attributes unchanged.
 */
#include <qzPgDatabase/DirectedGraphStreamerDGML.h>

namespace qz::pg {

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
  // A graph without edges still has its Nodes element open here, and the file then gets no Links
  // element.
  mStream << (linksOpen ? "  </Links>\n" : "  </Nodes>\n") << "</DirectedGraph>\n";
}

} // namespace qz::pg
