// Reads arbitrary bytes as an FBX file, binary or ASCII, and walks the
// objects, properties and connections found, as the importer does.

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
  FbxRecordDocument document;
  std::string error;
  if (!FbxRecordReader::read(data, size, document, error)) return 0;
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
