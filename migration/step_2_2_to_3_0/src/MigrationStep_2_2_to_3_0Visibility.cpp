// A package's visibility files from version 2 (raw) to version 3 (the same
// content compressed, beside the old name with ".compressed" appended).
//
// Version 2, little-endian u32 words: the version, the visibler count n,
// n positions into the id list, the id list's length m, m words of counts
// and ids, then n oriented boxes of 15 floats (60 bytes).

#include "MigrationStep_2_2_to_3_0.h"

#include "CompressedOutputFile.h"
#include "StepLog.h"

#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationParameters.h>
#include <qzSystem/qzDirUtils.h>

#include <algorithm>
#include <fstream>

using kv::migration::steps::Log;

namespace {

constexpr int kLevel = 5;
constexpr std::uint64_t kCompressorMemory = 3145728;
constexpr std::uint64_t kCopyStep = 1u << 20;
constexpr std::uint64_t kBoxBytes = 60;

/// The input of one file with the bytes it has left: counts are checked
/// against them before anything is read or allocated.
class VisibilityInput {
public:
  explicit VisibilityInput(const std::string& path) : mFile(path, std::ios::binary) {
    if (mFile && mFile.seekg(0, std::ios::end)) {
      mLeft = static_cast<std::uint64_t>(mFile.tellg());
      mFile.seekg(0);
    }
  }
  bool isOpen() const { return static_cast<bool>(mFile); }
  bool has(std::uint64_t bytes) const { return bytes <= mLeft; }

  /// 0 for the bytes the file does not hold.
  std::uint32_t word() {
    unsigned char bytes[4] = {};
    take(reinterpret_cast<char*>(bytes), 4);
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
           std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
  }
  /// Copies `count` bytes, which `has` vouched for, in steps of `buffer`.
  bool copy(std::uint64_t count, qz::qzIoDevice& out, std::vector<char>& buffer) {
    while (count > 0) {
      const std::uint64_t step = std::min<std::uint64_t>(count, kCopyStep);
      buffer.resize(step);
      if (take(buffer.data(), step) != step || out.writeBytes(buffer.data(), step) != step)
        return false;
      count -= step;
    }
    return true;
  }
  bool failed() const { return mFile.fail(); }

private:
  std::uint64_t take(char* into, std::uint64_t count) {
    if (!has(count)) count = mLeft;
    mFile.read(into, static_cast<std::streamsize>(count));
    const auto got = static_cast<std::uint64_t>(mFile.gcount());
    mLeft -= got;
    return got;
  }

  std::ifstream mFile;
  std::uint64_t mLeft = 0;
};

bool PutWord(qz::qzIoDevice& out, std::uint32_t value) {
  char bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return out.writeBytes(bytes, 4) == 4;
}

/// Fields 2 to 6 of the file, copied: false when the counts ask for more
/// than the file holds or a write fails.
bool CopyContent(VisibilityInput& in, qz::qzIoDevice& out, std::vector<char>& buffer) {
  if (!in.has(4)) return false;
  const std::uint64_t n = in.word();
  if (!PutWord(out, static_cast<std::uint32_t>(n)) || !in.has(4 * n + 4) ||
      !in.copy(4 * n, out, buffer))
    return false;
  const std::uint64_t m = in.word();
  return PutWord(out, static_cast<std::uint32_t>(m)) && in.has(4 * m + kBoxBytes * n) &&
         in.copy(4 * m, out, buffer) && in.copy(kBoxBytes * n, out, buffer);
}

bool ConvertVisibilityFile(const std::string& inputPath, const std::string& outputPath,
                           qz::qzIoDeviceDelegable::DelegableType compression,
                           std::vector<char>& buffer) {
  VisibilityInput in(inputPath);
  if (!in.isOpen()) {
    Log(qz::CRITICAL) << "Fail to open " << inputPath;
    return false;
  }
  const std::uint32_t version = in.word();
  if (version != 2) {
    Log(qz::CRITICAL) << "Invalid visibler input version " << version << " for " << outputPath;
    return false;
  }
  kv::migration::steps::CompressedOutputFile output;
  if (!output.open(outputPath, compression, kLevel, kCompressorMemory)) return false;
  const bool copied = PutWord(output.device(), 3) && CopyContent(in, output.device(), buffer);
  if (!output.finish(true)) return false;
  // Counts beyond the file's end leave a file that cannot be read back.
  if (!copied || in.failed()) {
    Log(qz::CRITICAL) << "Visibler file conversion failed : files are corrupted";
    return false;
  }
  return true;
}

} // namespace

bool MigrationStep_2_2_to_3_0::migrateVisibilityFiles(
    const kv::migration::MigrationContext& context,
    qz::qzIoDeviceDelegable::DelegableType compression) const {
  kv::migration::steps::Progress() << "migration of visibility files started";
  const std::vector<std::string> extensions = {".vis"};
  std::vector<std::string> files;
  qz::qzDirUtils::GlobFileAndFolderUtf8(context.getParameters().mDataFolder, nullptr, &files,
                                        &extensions, 0);
  std::vector<char> buffer;
  for (const std::string& path : files) {
    if (ConvertVisibilityFile(path, path + ".compressed", compression, buffer)) continue;
    // All or nothing: the folder keeps its version 2 files only.
    for (const std::string& listed : files) qz::qzDirUtils::RemoveFileUtf8(listed + ".compressed");
    return false;
  }
  for (const std::string& path : files) qz::qzDirUtils::RemoveFileUtf8(path);
  kv::migration::steps::Progress() << "migration of visibility files done";
  return true;
}
