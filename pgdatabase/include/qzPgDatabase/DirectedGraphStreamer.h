#pragma once

#include <qzPgDatabase/qzPgDatabaseExport.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace qz::pg {

/// Writes a directed graph to a file as it comes: every node first, then
/// every link. Labels and info texts are escaped for XML and lose their
/// control characters; a colour that is not six hexadecimal digits RRGGBB
/// is left out. After a failure every call fails. One thread at a time.
class QZPGDATABASE_EXPORT DirectedGraphStreamerInterface {
public:
  virtual ~DirectedGraphStreamerInterface();

  /// Opens and truncates the file (UTF-8 path), writes the header and opens
  /// the node section.
  bool openGraphFile(const std::string& path);
  /// Only while the node section is open.
  bool addNode(std::uint32_t id, const std::string& label, const std::string& colour,
               const std::string& info);
  /// The first call closes the node section and opens the link section.
  bool addEdge(std::uint32_t source, std::uint32_t target);
  /// Closes the open section, writes the footer, closes the file.
  bool closeGraphFile();

protected:
  DirectedGraphStreamerInterface() = default;
  virtual void writeHeader() = 0;
  virtual void writeNode(std::uint32_t id, const std::string& label, const std::string& argb,
                         const std::string& info) = 0;
  virtual void writeLinksBegin() = 0;
  virtual void writeEdge(std::uint32_t source, std::uint32_t target) = 0;
  virtual void writeFooter(bool linksOpen) = 0;
  /// The text escaped for an XML attribute or element, control characters
  /// and the non-characters U+FFFE and U+FFFF dropped.
  static std::string Escape(const std::string& text);

  std::ofstream mStream;

private:
  enum Section { Closed, Nodes, Links, Failed };
  bool check();
  Section mSection = Closed;
  std::uint32_t mEdges = 0;
};

} // namespace qz::pg
