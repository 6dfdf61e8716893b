/*
 * Supplies the GraphML text for the write hooks that the base class calls.
 */
#pragma once

#include <qzPgDatabase/DirectedGraphStreamer.h>
#include <qzPgDatabase/qzPgDatabaseExport.h>

#include <cstdint>
#include <string>

namespace qz::pg {

/// GraphML with node and edge graphics (label, fill colour, arrows).
class QZPGDATABASE_EXPORT DirectedGraphStreamerGraphML : public DirectedGraphStreamerInterface {
public:
  DirectedGraphStreamerGraphML() = default;
  ~DirectedGraphStreamerGraphML() override;

protected:
  void writeHeader() override;
  void writeNode(std::uint32_t id, const std::string& label, const std::string& argb,
                 const std::string& info) override;
  // Empty because GraphML lets edges follow nodes directly inside the graph element.
  void writeLinksBegin() override {}
  void writeEdge(std::uint32_t source, std::uint32_t target) override;
  void writeFooter(bool linksOpen) override;

private:
  // Kept here because writeEdge receives only the two node ids, no number for the edge.
  std::uint32_t mEdgeId = 0;
};

} // namespace qz::pg
