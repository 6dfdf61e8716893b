#include <LumerisPlugin/ExportThread.h>

// The geometry fetch and simplification steps of a job. Until they land, a
// job exports its structure without geometry: the leaves get none (and, in
// a composite format, no leaf file).

namespace kv::client {

bool ExportThread::retrieve3dData(ExportStructureBuilder::tGeometryMap&) { return true; }

bool ExportThread::simplifyGeometry(ExportStructureBuilder::tGeometryMap&) { return true; }

} // namespace kv::client
