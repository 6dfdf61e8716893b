#pragma once

#include <fbxsdk/FbxIOBase.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class FbxScene;
struct aiScene;

namespace qz::isolated {
class ChildReply;
}

namespace fbxsdk_impl {

class FbxFileObjects;

/// Builds a scene from a FBX, COLLADA or 3DS file: assimp reads the file
/// (identical vertices joined, pivots baked, no animation) and each of its
/// nodes becomes an FbxNode with the node's matrix as local TRS; the meshes
/// of one node become one FbxMesh (several meshes give several material
/// slots, chosen per polygon), shared by every node with the same meshes;
/// materials become Phong or Lambert materials with their diffuse file
/// textures. For FBX files the record reader adds metadata objects with
/// their connections, Show and Visibility and the kind of attribute of
/// each node, matched to assimp's nodes by order and name under each
/// parent. Axes and unit come from the file (COLLADA and 3DS arrive
/// Y-up, COLLADA in metres, as assimp converts them).
///
/// Everything read from the file is checked before use: mesh, material and
/// vertex indices, counts against 31-bit limits, names of embedded media
/// (written only under the extraction folder, never replacing a file).
class AssimpSceneReader {
public:
  /// Called with the percentage done; false cancels.
  using Progress = std::function<bool(float)>;

  AssimpSceneReader(FbxScene& scene, std::string extractionFolder, Progress progress);

  /// False with `error` set, or with `cancelled`. assimp reads the file in
  /// a child process (the program fbxsdkReader beside this library, with
  /// the time and memory limits of qz::isolated::currentLimits): a crash or
  /// a limit there is this read's error, and cancelling stops the child.
  /// The import and the progress callback run on the calling thread. In
  /// a benchmark program that exports qzFbxsdkBenchReadsInProcess (true)
  /// assimp reads in this process instead, unprotected, on a thread of its
  /// own with a large stack while the caller waits: the benchmarks measure
  /// the child's cost with it.
  /// `bytes` is the file's content as the importer read it (always for FBX
  /// and COLLADA, for the pass of our own over it; for small 3DS files), or
  /// empty: assimp then reads the file by path, else it reads these bytes
  /// (in the child when they are small enough to go with the read).
  bool read(const std::string& path, FbxIOBase::EFileFormat format, std::string_view bytes, std::string& error,
            bool& cancelled);

  /// The work of the reader program fbxsdkReader for one read: assimp
  /// reads the file of the first argument (from the bytes of the second,
  /// when there is one), and the scene (or assimp's error) is the answer.
  /// False when it could not answer. Runs on the program's large stack,
  /// which its main gives the reads.
  static bool readInChild(const std::vector<std::string>& arguments, qz::isolated::ChildReply& reply);

private:
  bool build(const aiScene& source, FbxIOBase::EFileFormat format, const FbxFileObjects* records, std::string& error,
             bool& cancelled);
  bool readOnThisThread(const std::string& path, FbxIOBase::EFileFormat format, std::string_view bytes,
                        std::string& error, bool& cancelled);

  FbxScene& mScene;
  std::string mExtractionFolder;
  Progress mProgress;
};

} // namespace fbxsdk_impl
