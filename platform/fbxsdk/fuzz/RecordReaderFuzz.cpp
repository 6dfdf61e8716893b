// Reads arbitrary bytes as an FBX file, binary or ASCII, and walks the
// objects, properties and connections found, as the importer does. The
// last byte chooses the read's options (bit 0: arrays not decoded, bit 1:
// only the top-level records the import reads, bit 2: only the content of
// the objects it reads) and is not part of the file: it is the last byte
// of a binary file's footer, which the reader does not read, so whole
// files stay good seeds.

#include "FbxFileObjects.h"
#include "FbxPropertyTypes.h"
#include "FbxRecordReader.h"

#include <fbxsdk/FbxManager.h>
#include <fbxsdk/FbxObjectMetaData.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fbxsdk_impl;
  if (size == 0) return 0;
  const std::uint8_t choice = data[--size];
  FbxRecordReader::Options options;
  options.decodeArrays = (choice & 1) == 0;
  if (choice & 2) options.topLevel = {"GlobalSettings", "Objects", "Connections"};
  if (choice & 4) options.objectContent = {"Model", "ObjectMetaData"};
  FbxRecordDocument document;
  std::string error;
  if (!FbxRecordReader::read(data, size, document, error, options)) return 0;
  FbxFileObjects objects;
  objects.read(document);
  FbxManager* manager = FbxManager::Create();
  FbxObjectMetaData* metadata = FbxObjectMetaData::Create(manager, "fuzz");
  for (const FbxFileObject& object : objects.objects()) {
    for (const FbxFileProperty& stored : object.properties) {
      const FbxDataType type = dataTypeOfFileProperty(stored.type, stored.values);
      if (!type.Valid()) continue;
      FbxProperty property = FbxProperty::Create(metadata, type, stored.name.c_str(), stored.label.c_str(), false);
      assignFileValues(property, stored.values);
    }
    objects.sources(object.id, "Model");
  }
  manager->Destroy();
  return 0;
}
