/*
 * Supplies the DGML text for the base class, which owns the stream and decides when each write
 * hook runs.
 */
#pragma once

#include <qzPgDatabase/DirectedGraphStreamer.h>
#include <qzPgDatabase/qzPgDatabaseExport.h>

#include <cstdint>
#include <string>

namespace qz::pg {

/// Directed-graph markup, drawn bottom to top with a Sugiyama layout.
class QZPGDATABASE_EXPORT DirectedGraphStreamerDGML : public DirectedGraphStreamerInterface {
public:
  DirectedGraphStreamerDGML() = default;
  ~DirectedGraphStreamerDGML() override;

protected:
  void writeHeader() override;
  void writeNode(std::uint32_t id, const std::string& label, const std::string& argb,
                 const std::string& info) override;
  void writeLinksBegin() override;
  void writeEdge(std::uint32_t source, std::uint32_t target) override;
  // A graph without edges never reaches writeLinksBegin, so linksOpen tells which section is still
  // to be closed.
  void writeFooter(bool linksOpen) override;
};

} // namespace qz::pg
