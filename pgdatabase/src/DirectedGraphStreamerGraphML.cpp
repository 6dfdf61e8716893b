/*
 * Writes the graph as GraphML with the yFiles extensions, so that label and colour appear both as
 * plain data and as the drawn shape. The header declares the keys that the data elements of nodes
 * and edges refer to, so a key id changed there must change in writeNode or writeEdge too. Text
 * arrives already escaped from the base class.
 */
#include <qzPgDatabase/DirectedGraphStreamerGraphML.h>

namespace qz::pg {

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
  // The "n" prefix must match the one writeEdge puts before source and target, or the edges point
  // at no node.
  mStream << "    <node id=\"n" << id << "\">\n";
  if (!label.empty()) mStream << "      <data key=\"label\">" << label << "</data>\n";
  if (!info.empty()) mStream << "      <data key=\"info\">" << info << "</data>\n";
  // GraphML colours are #RRGGBB; the writer's colour is opaque anyway.
  if (!argb.empty()) mStream << "      <data key=\"color\">#" << argb.substr(3) << "</data>\n";
  mStream << "      <data key=\"ng\"><y:ShapeNode>";
  // The colour is empty or nine characters long, as addNode builds it; substr(3) takes off "#FF",
  // so "#FF1A2B3C" gives "1A2B3C".
  if (!argb.empty()) mStream << "<y:Fill color=\"#" << argb.substr(3) << "\" transparent=\"false\"/>";
  mStream << "<y:NodeLabel>" << label << "</y:NodeLabel></y:ShapeNode></data>\n    </node>\n";
}

void DirectedGraphStreamerGraphML::writeEdge(std::uint32_t source, std::uint32_t target) {
  // The counter gives each edge its own id, even when two edges join the same pair of nodes.
  mStream << "    <edge id=\"e" << mEdgeId++ << "\" source=\"n" << source << "\" target=\"n"
          << target << "\"><data key=\"eg\"><y:PolyLineEdge><y:Arrows source=\"none\" "
          << "target=\"standard\"/></y:PolyLineEdge></data></edge>\n";
}

// Nodes and edges share the one graph element, so the end is the same with or without edges.
void DirectedGraphStreamerGraphML::writeFooter(bool) { mStream << "  </graph>\n</graphml>\n"; }

} // namespace qz::pg
