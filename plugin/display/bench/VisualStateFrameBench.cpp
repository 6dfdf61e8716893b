// One requested frame of the display over a build of 1 M instances: the
// active visibility model has 20 layers of 50 k ids (10 shown, 5 coloured,
// 5 ghost), 100 k instances are selected and 50 k are search results shown
// with 5 k located. Beside it, CRoaring does the frame's set operations on
// the same ids (the union of the shown layers, the union of the ghost
// layers, the selection within what is shown), starting like the frame
// from the sorted id arrays and ending with the arrays the tables take. The
// table upload is the per-frame work of the visual-state table after such
// a frame (compare and copy); the table does it only over an OpenGL engine,
// so here its rate counts no bytes and "uploads" says how many frames did.
//
// The review session is the display tests' (ReviewSession.h), whose
// solvers and configuration are answered by the query model's stand-ins.

#include "ReviewSession.h"

#include <benchmark/benchmark.h>

#include <roaring/roaring.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::uint32_t kInstances = 1'000'000;
constexpr std::uint32_t kLayers = 20;
constexpr std::uint32_t kPerLayer = kInstances / kLayers;

using Values = kv::client::IdList::tValues;

/// Every `step`-th id from `first`, at most `count`.
Values Every(std::uint32_t first, std::uint32_t step, std::uint32_t count) {
  Values values;
  for (std::uint32_t id = first; id < kInstances && values.size() < count; id += step) values.push_back(id);
  return values;
}

using displaytest::Ids;

/// Layer k holds the ids k, k + 20, k + 40...: interleaved, disjoint.
int LayerState(std::uint32_t k) { return k < 10 ? 1 : k < 15 ? 3 : 2; }

struct Review : displaytest::ReviewSession {
  Review() : ReviewSession(Ids(Every(0, 1, kInstances)), kInstances) {
    kv::asset::Container* task = openTask();
    std::vector<kv::client::LayerModel*> layerModels;
    for (std::uint32_t k = 0; k < kLayers; ++k) {
      layers.push_back(Every(k, kLayers, kPerLayer));
      layerIds.push_back(Ids(layers.back()));
      auto* layer = group<kv::client::LayerModel>(*task, layerIds.back());
      layer->setVisualState(LayerState(k));
      if (LayerState(k) == 3) layer->setColor(QColor::fromHsv(int(k) * 30 % 360, 200, 200));
      layerModels.push_back(layer);
    }
    visibility(*task, layerModels, QColor(90, 90, 90));
    selected = Every(3, 10, 100'000);
    selection.setSelection(Ids(selected), 0, nullptr);
    search.setResults(Ids(Every(7, 20, 50'000)), Ids(Every(7, 200, 5'000)));
    search.setDisplayState(2);
  }
  std::vector<Values> layers;
  std::vector<kv::tGIIDVector> layerIds;
  Values selected;
};

Review& TheReview() {
  static Review* review = new Review(); // kept: Qt's statics go first at exit
  return *review;
}

void BM_RequestedFrame(benchmark::State& state) {
  Review& review = TheReview();
  if (!review.ok) state.SkipWithError("the review session did not set up");
  const kv::client::VisualStateComposer::DisplayState display{&review.hidden, false, false};
  for (auto _ : state) {
    review.composer.compose(display);
    benchmark::ClobberMemory();
  }
  // Selected and shown (state 1 layers are 0..9 mod 20; 3 mod 10 hits 3 and 13).
  if (review.table.getState(3) != 0x06) state.SkipWithError("instance 3 is not selected and ghost");
  state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_RequestedFrame)->Unit(benchmark::kMillisecond);

void BM_TableUpload(benchmark::State& state) {
  Review& review = TheReview();
  const kv::client::VisualStateComposer::DisplayState display{&review.hidden, false, false};
  std::int64_t uploads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    review.updater.resetAllStates();
    review.composer.compose(display);
    state.ResumeTiming();
    // Without an OpenGL engine the table neither compares nor copies: only
    // the frames that did count their bytes.
    if (review.table.updateTable()) ++uploads;
  }
  state.SetBytesProcessed(uploads * kInstances);
  state.counters["uploads"] = static_cast<double>(uploads);
}
// Each iteration recomputes a frame outside the timing: a fixed count. The
// rate is of real time: the upload is not all this thread's processor time.
BENCHMARK(BM_TableUpload)->Iterations(30)->UseRealTime()->Unit(benchmark::kMillisecond);

// The frame's set operations alone, as the frame does them with the id
// lists (the lists start as the solvers' results).
void BM_FrameSetOperations(benchmark::State& state) {
  Review& review = TheReview();
  std::size_t size = 0;
  for (auto _ : state) {
    std::vector<const kv::tGIIDVector*> shownLayers;
    std::vector<const kv::tGIIDVector*> ghostLayers;
    for (std::uint32_t k = 0; k < kLayers; ++k)
      (LayerState(k) == 2 ? ghostLayers : shownLayers).push_back(&review.layerIds[k]);
    const kv::tGIIDVector shown = kv::client::VisualStateComposer::unionOf(shownLayers);
    const kv::tGIIDVector ghost = kv::client::VisualStateComposer::unionOf(ghostLayers);
    kv::tGIIDVector selected = Ids(review.selected);
    selected.intersectWith(shown);
    size = shown.size(kv::BuildSource) + ghost.size(kv::BuildSource) + selected.size(kv::BuildSource);
    benchmark::DoNotOptimize(size);
  }
  if (size != kInstances + kInstances / 10) state.SkipWithError("unexpected result sizes");
}
BENCHMARK(BM_FrameSetOperations)->Unit(benchmark::kMillisecond);

// The same with CRoaring: bitmaps built from the arrays, the unions and the
// intersection, the results written out as arrays.
void BM_FrameSetOperationsRoaring(benchmark::State& state) {
  Review& review = TheReview();
  std::size_t size = 0;
  Values out;
  for (auto _ : state) {
    std::vector<const roaring_bitmap_t*> shown;
    std::vector<const roaring_bitmap_t*> ghost;
    std::vector<roaring_bitmap_t*> made;
    for (std::uint32_t k = 0; k < kLayers; ++k) {
      made.push_back(roaring_bitmap_of_ptr(review.layers[k].size(), review.layers[k].data()));
      (LayerState(k) == 2 ? ghost : shown).push_back(made.back());
    }
    roaring_bitmap_t* shownUnion = roaring_bitmap_or_many(shown.size(), shown.data());
    roaring_bitmap_t* ghostUnion = roaring_bitmap_or_many(ghost.size(), ghost.data());
    roaring_bitmap_t* selection = roaring_bitmap_of_ptr(review.selected.size(), review.selected.data());
    roaring_bitmap_t* selectedShown = roaring_bitmap_and(selection, shownUnion);
    size = 0;
    for (const roaring_bitmap_t* result : {shownUnion, ghostUnion, selectedShown}) {
      out.resize(roaring_bitmap_get_cardinality(result));
      roaring_bitmap_to_uint32_array(result, out.data());
      size += out.size();
      benchmark::DoNotOptimize(out.data());
    }
    for (roaring_bitmap_t* bitmap : made) roaring_bitmap_free(bitmap);
    for (roaring_bitmap_t* bitmap : {shownUnion, ghostUnion, selection, selectedShown}) roaring_bitmap_free(bitmap);
  }
  if (size != kInstances + kInstances / 10) state.SkipWithError("unexpected result sizes");
}
BENCHMARK(BM_FrameSetOperationsRoaring)->Unit(benchmark::kMillisecond);

} // namespace
