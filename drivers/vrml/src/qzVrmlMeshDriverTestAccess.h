/*
 * Forwards each call unchanged to a driver member and keeps no state of its own. The name map
 * comes from the caller and carries the names given out from one call to the next, so tests that
 * share a map see names collide. The calls compile only while the driver grants this struct
 * access.
 */
#pragma once

// The tests' way to the driver's naming rules, which are private members.

#include <qzVrmlDriver/qzVrmlMeshDriver.h>

#include "qzVrmlNameRecords.h"

namespace qz {

struct qzVrmlMeshDriverTestAccess {
  using tNameMap = qzVrmlMeshDriver::tNameMap;
  using tNameBuffer = qzVrmlMeshDriver::tNameBuffer;

  static void BuildCorrectId(std::string& text) { qzVrmlMeshDriver::BuildCorrectId(text); }
  static std::string CreateName(tNameBuffer& buffer, long long number) {
    return qzVrmlMeshDriver::CreateName(buffer, number);
  }
  // False means the name was taken already; out then holds the base to pass to GetUniqueNameSet,
  // as tSaveContext does after its first-met names are settled.
  static bool GetUniqueName(const std::string& name, tNameMap& names, tNameBuffer& buffer,
                            std::string& out) {
    return qzVrmlMeshDriver::GetUniqueName(name, names, buffer, out);
  }
  static std::string GetUniqueNameSet(const std::string& base, tNameMap& names,
                                      tNameBuffer& buffer) {
    return qzVrmlMeshDriver::GetUniqueNameSet(base, names, buffer);
  }
  static void renameSpatialsAndMaterials(const qzVrmlMeshDriver& driver, qzSpatial* root) {
    driver.renameSpatialsAndMaterials(root);
  }
  static qzSpatial* copyNode(const qzVrmlMeshDriver& driver, qzSpatial* spatial) {
    return driver.copyNode(spatial);
  }
  static qzSpatial* addXRefComponent(const qzVrmlMeshDriver& driver, const std::string& path) {
    return driver.addXRefComponent(path);
  }
  static qzSpatial* instanciateComponent(const qzVrmlMeshDriver& driver, qzSpatial* spatial) {
    return driver.instanciateComponent(spatial);
  }
};

} // namespace qz
