// Folder walk, glob and reference resolution over a generated tree of
// 20000 files in 400 folders (two levels), warm in the page cache. The
// in-process baseline is std::filesystem's recursive iterator over the same
// tree: the ratio glob / baseline is the figure to watch.

#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzXRefResolverSearchPath.h>

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kTopFolders = 20;
constexpr int kSubFolders = 20;
// 20 * 20 * 50 gives the 20000 files; the 400 Assembly folders and the 20 Group folders above them
// make 420 folders below the root.
constexpr int kFilesPerFolder = 50;

/// The generated tree, made once per run and removed at exit.
class Tree {
public:
  static const Tree& get() {
    static const Tree tree;
    return tree;
  }
  const std::string& root() const { return mRoot; }

private:
  Tree() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qzbench.XXXXXX";
    // mkdtemp overwrites the six X's in place, hence the writable buffer. The tree starts one
    // level down, in Models, so the destructor has to go up to the parent to remove the folder
    // made here.
    if (char* made = ::mkdtemp(pattern.data())) mRoot = std::string(made) + "/Models";
    for (int top = 0; top < kTopFolders; ++top) {
      for (int sub = 0; sub < kSubFolders; ++sub) {
        const std::string folder =
            mRoot + "/Group" + std::to_string(top) + "/Assembly" + std::to_string(sub);
        fs::create_directories(folder);
        for (int file = 0; file < kFilesPerFolder; ++file) {
          // The unnamed stream creates an empty file and closes it at once. The version suffix
          // runs from 1 to 7 and depends on the part number alone: Part12 gets 12 % 7 + 1 = 6, so
          // it is Part12.prt.6 in all 400 folders.
          std::ofstream(folder + "/Part" + std::to_string(file) + ".prt." +
                        std::to_string(file % 7 + 1));
        }
      }
    }
  }
  ~Tree() {
    std::error_code ignored;
    // This overload reports a failure through the error code instead of throwing, which matters in
    // a destructor that runs at exit.
    if (!mRoot.empty()) fs::remove_all(fs::path(mRoot).parent_path(), ignored);
  }

  std::string mRoot;
};

void BM_GlobRecursive(benchmark::State& state) {
  const Tree& tree = Tree::get();
  std::vector<std::string> folders;
  std::vector<std::string> files;
  for (auto _ : state) {
    qz::qzDirUtils::GlobFileAndFolderUtf8(tree.root(), &folders, &files, nullptr, 2);
    benchmark::DoNotOptimize(files.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
}
BENCHMARK(BM_GlobRecursive)->Unit(benchmark::kMillisecond);

void BM_BaselineStdFilesystemWalk(benchmark::State& state) {
  const Tree& tree = Tree::get();
  std::vector<std::string> files;
  for (auto _ : state) {
    // clear keeps the vector's array, so later passes need not grow it again.
    files.clear();
    for (const auto& entry : fs::recursive_directory_iterator(tree.root()))
      if (!entry.is_directory()) files.push_back(entry.path().string());
    benchmark::DoNotOptimize(files.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
}
BENCHMARK(BM_BaselineStdFilesystemWalk)->Unit(benchmark::kMillisecond);

void BM_XRefIndexByWalk(benchmark::State& state) {
  const Tree& tree = Tree::get();
  for (auto _ : state) {
    qz::qzXRefResolverSearchPath search;
    benchmark::DoNotOptimize(search.initializeSearchPath(tree.root(), {}, 1000000));
  }
}
BENCHMARK(BM_XRefIndexByWalk)->Unit(benchmark::kMillisecond);

void BM_XRefIndexFromAncestor(benchmark::State& state) {
  const Tree& tree = Tree::get();
  qz::qzXRefResolverSearchPath whole;
  // The whole tree is indexed before the loop, outside the timing. Each pass then sets up only
  // Group3, which holds 1000 of the 20000 files, with whole passed in as the ancestor.
  whole.initializeSearchPath(tree.root(), {}, 1000000);
  for (auto _ : state) {
    qz::qzXRefResolverSearchPath group;
    benchmark::DoNotOptimize(
        group.initializeSearchPath(tree.root() + "/Group3", {&whole}, 1000000));
  }
}
BENCHMARK(BM_XRefIndexFromAncestor)->Unit(benchmark::kMillisecond);

// state.range(0): 0 an exact name, 1 the highest version of a name.
void BM_XRefResolve(benchmark::State& state) {
  const Tree& tree = Tree::get();
  qz::qzXRefResolverSearchPath search;
  search.initializeSearchPath(tree.root(), {}, 1000000);
  // Both references use lower case and a drive prefix that the tree lacks. The first carries
  // group, assembly and version, which together fit one file, Group7/Assembly3/Part12.prt.6; the
  // second has neither group nor version, so 20 Assembly3 folders hold a candidate.
  const std::string reference = state.range(0) == 0 ? "D:\\old\\group7\\assembly3\\part12.prt.6"
                                                    : "D:/x/assembly3/part12.prt";
  for (auto _ : state) benchmark::DoNotOptimize(search.resolveXRef(reference));
}
BENCHMARK(BM_XRefResolve)->Arg(0)->Arg(1);

} // namespace
