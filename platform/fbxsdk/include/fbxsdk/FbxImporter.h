#pragma once

#include <fbxsdk/FbxIOBase.h>

#include <cstddef>
#include <string>

/// Reads FBX (binary 7.x and ASCII), COLLADA and 3DS files into a scene.
/// Geometry, materials, textures and the node tree are read by the assimp
/// library (identical vertices joined, pivots baked into the nodes' local
/// transformations, units and axes from the file); for FBX files the
/// stand-in's own record reader adds what assimp does not carry: metadata
/// objects (FbxObjectMetaData with their properties and connections), node
/// visibility (Show, Visibility) and the kind of attribute of every node.
/// Any other format is refused.
class FBXSDK_EXPORT FbxImporter : public FbxIOBase {
  FBXSDK_OBJECT_DECLARE(FbxImporter)

  /// Opens the file and settles its format (`fileFormat` eDetect finds it
  /// from the content). An FBX or COLLADA file, and a 3DS file of up to
  /// 256 KB, is read whole here, once: the import takes these bytes, for
  /// assimp and for its own pass over them (an import after the first reads
  /// the file again). False, with the
  /// status saying why, when the file cannot be read (a pipe or a device is
  /// not: it may never end) or is of no supported format.
  bool Initialize(const char* fileName, int fileFormat = eDetect, FbxIOSettings* settings = nullptr);
  /// Media embedded in the file are written into this folder (which must
  /// exist) and file textures name the written files. Without a folder
  /// embedded media are not extracted and file textures keep the names the
  /// file records.
  void SetEmbeddingExtractionFolder(const char* folder);
  const char* GetEmbeddingExtractionFolder() const { return mExtractionFolder.c_str(); }
  /// Adds the file's nodes under the scene's root node (the file's root
  /// becomes the scene's root: its name and transformation). Meshes are made
  /// through the manager, so class overrides apply. False with the status
  /// set on failure or cancellation; what was added before stays.
  bool Import(FbxDocument* document, bool nonBlocking = false);

protected:
  using FbxIOBase::FbxIOBase;

private:
  // What is read to settle the format.
  static constexpr std::size_t kHeadBytes = 4096;

  std::string mExtractionFolder;
  // The file's bytes as Initialize read them (FBX, COLLADA and small 3DS
  // files), until the import takes them.
  std::string mFileBytes;
};
