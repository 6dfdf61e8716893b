#pragma once

#include <qzPgDatabase/qzPgDatabaseExport.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz::pg {

/// Writes a "QzPgDump" file of schemas of a database (layout in
/// pgdatabase/README.md): the schemas' definitions from the server's own
/// pg_dump (of its major version), every table's rows in binary COPY form,
/// and the sequences' positions, through a compression device.
class QZPGDATABASE_EXPORT qzPostgreDump {
public:
  /// `schemas` empty: every schema but the server's own. `compression` is a
  /// byte-filter type (257 raw, 258 zip, 259 LZMA). The two options take
  /// only 0. False (with a WARNING line) on any failure; the file is then removed.
  static bool dumpDb(const std::vector<std::string>& schemas,
                     const qzPostgreConnectionParameters& parameters, std::int32_t compression,
                     std::int32_t level, const std::string& path, std::int32_t option = 0,
                     std::uint32_t flags = 0);
};

} // namespace qz::pg
