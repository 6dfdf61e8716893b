// Document resources travel as Base64 text inside the JSON documents. The
// resource conversions are measured beside OpenSSL's block coder on the same
// bytes (the same allocations of the outputs, no map on OpenSSL's side), and
// whole documents holding those resources are measured from the record to
// JSON text and back, once of the current version and once from 2.0.
//
//   build/dev/bin/TaskCoreBench --benchmark_filter=Resources

#include <TaskCore/PrivateContainer.h>

#include <JsonQtKit/Json2Qt.h>

#include <qzOpenSSL/qzBase64.h>

#include "PrivateContainerAccess.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

using kv::asset::PrivateContainer;
using kv::asset::PrivateContainerAccess;

namespace {

// Every resource has the same size, so one iteration of any resource benchmark handles 20 ×
// 1,048,576 = 20,971,520 raw bytes, the figure SetBytes reports.
constexpr int kResourceCount = 20;
constexpr int kResourceSize = 1 << 20; // 20 MiB in all

// Built on the first call and shared by every later caller, so both sides of each comparison work
// on identical bytes. Callers get a const reference and must not expect a fresh copy.
const kv::asset::tResourceMap& Resources() {
  static const kv::asset::tResourceMap resources = [] {
    // The fixed seed makes the bytes the same in every run, which keeps timings from separate runs
    // comparable.
    std::mt19937 random(20);
    kv::asset::tResourceMap made;
    for (int i = 0; i < kResourceCount; ++i) {
      QByteArray bytes(kResourceSize, Qt::Uninitialized);
      // Each draw gives 32 bits, of which the cast keeps the low eight. Random content spreads the
      // encoded text over the whole Base64 alphabet.
      for (char& byte : bytes) byte = static_cast<char>(random());
      // The map orders its keys byte by byte, so iteration does not follow i: "img_10.png" comes
      // before "img_2.png".
      made.emplace("img_" + QByteArray::number(i) + ".png", bytes);
    }
    return made;
  }();
  return resources;
}

// The text comes from the conversion under test, and the OpenSSL and system decoders read it too,
// so all three decode the same Base64.
const QVariantMap& EncodedResources() {
  static const QVariantMap map = [] {
    QVariantMap made;
    PrivateContainer::ResourcesToVariantMap(Resources(), made);
    return made;
  }();
  return map;
}

// Counts raw resource bytes, never the Base64 or JSON text around them, which is a third longer or
// more. Encoding, decoding and whole-document rates can therefore be read against each other. The
// 64-bit factor keeps the product from being computed in int.
void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * std::int64_t(kResourceCount) * kResourceSize);
}

void BM_ResourcesToVariantMap(benchmark::State& state) {
  for (auto _ : state) {
    // A new map in each iteration keeps the allocation of the outputs inside the measured time, as
    // on OpenSSL's side.
    QVariantMap map;
    PrivateContainer::ResourcesToVariantMap(Resources(), map);
    benchmark::DoNotOptimize(map);
  }
  SetBytes(state);
}
BENCHMARK(BM_ResourcesToVariantMap)->Unit(benchmark::kMillisecond);

void BM_OpenSSLEncodeBlock(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::string> texts;
    texts.reserve(kResourceCount);
    for (const auto& [id, bytes] : Resources()) {
      // Base64 writes four characters for every started group of three bytes, and EVP_EncodeBlock
      // adds a terminating NUL, hence the extra one. For 1,048,576 bytes that is 4 × 349,526 + 1 =
      // 1,398,105.
      std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
      const int written =
          EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                          reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
      // The returned length leaves out the NUL, so this drops it and the text ends at its last
      // Base64 character.
      text.resize(static_cast<std::size_t>(written));
      texts.push_back(std::move(text));
    }
    benchmark::DoNotOptimize(texts);
  }
  SetBytes(state);
}
BENCHMARK(BM_OpenSSLEncodeBlock)->Unit(benchmark::kMillisecond);

void BM_ResourcesFromVariantMap(benchmark::State& state) {
  // Fetched before the loop so that encoding the resources is not counted as decoding time.
  const QVariantMap& map = EncodedResources();
  for (auto _ : state) {
    kv::asset::tResourceMap resources;
    PrivateContainer::ResourcesFromVariantMap(map, resources);
    benchmark::DoNotOptimize(resources);
  }
  SetBytes(state);
}
BENCHMARK(BM_ResourcesFromVariantMap)->Unit(benchmark::kMillisecond);

void BM_OpenSSLDecodeBlock(benchmark::State& state) {
  std::vector<std::string> texts;
  // Qt strings hold UTF-16 while the block coder reads bytes, so the texts are converted once,
  // ahead of the timed loop.
  for (const QVariant& text : EncodedResources()) texts.push_back(text.toString().toStdString());
  for (auto _ : state) {
    std::vector<std::string> decoded;
    decoded.reserve(texts.size());
    for (const std::string& text : texts) {
      std::string bytes(3 * text.size() / 4, '\0');
      // The result is a multiple of three: 1,398,104 characters give 1,048,578 bytes. One byte is
      // left over after the last full group of each resource, so its text ends in "==" and the
      // resize below takes off two, back to 1,048,576.
      const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                         reinterpret_cast<const unsigned char*>(text.data()),
                                         static_cast<int>(text.size()));
      // The block coder counts the padding as bytes.
      bytes.resize(static_cast<std::size_t>(length) - (text.end()[-1] == '=') -
                   (text.end()[-2] == '='));
      decoded.push_back(std::move(bytes));
    }
    benchmark::DoNotOptimize(decoded);
  }
  SetBytes(state);
}
BENCHMARK(BM_OpenSSLDecodeBlock)->Unit(benchmark::kMillisecond);

// The system's Base64 coder alone on the same bytes: what the resource
// conversions spend beyond it is the text's passage into Qt strings.
void BM_SystemBase64Encode(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::string> texts;
    texts.reserve(kResourceCount);
    for (const auto& [id, bytes] : Resources()) {
      std::string text;
      qz::base64Encode(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                       static_cast<std::uint64_t>(bytes.size()), text, qz::BASE64_STANDARD);
      texts.push_back(std::move(text));
    }
    benchmark::DoNotOptimize(texts);
  }
  SetBytes(state);
}
BENCHMARK(BM_SystemBase64Encode)->Unit(benchmark::kMillisecond);

void BM_SystemBase64Decode(benchmark::State& state) {
  std::vector<std::string> texts;
  for (const QVariant& text : EncodedResources()) texts.push_back(text.toString().toStdString());
  for (auto _ : state) {
    // One output slot per text exists from the start, so each decode fills its own vector; those
    // vectors grow inside the measured time.
    std::vector<std::vector<std::uint8_t>> decoded(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
      qz::base64Decode(texts[i], decoded[i], qz::BASE64_STANDARD);
    benchmark::DoNotOptimize(decoded);
  }
  SetBytes(state);
}
BENCHMARK(BM_SystemBase64Decode)->Unit(benchmark::kMillisecond);

// --- Whole documents ------------------------------------------------------------

/// A container with the 20 MiB of resources and 200 small contents.
PrivateContainer Document() {
  PrivateContainer record;
  // Copying the map shares the byte arrays, as QByteArray is copied on write, so a document does
  // not duplicate the 20 MiB.
  PrivateContainerAccess::resources(record) = Resources();
  PrivateContainerAccess::name(record) = "Benchmark";
  PrivateContainerAccess::creationUserId(record) = "u";
  for (int i = 0; i < 200; ++i) {
    PrivateContainer::ContentRecord content;
    content.mTypeName = "annotation";
    content.mData =
        QVariantMap{{"name", QString("note %1").arg(i)}, {"x", i * 0.5}, {"visible", true}};
    PrivateContainerAccess::contents(record).push_back(content);
  }
  return record;
}

QByteArray DocumentText(const char* version) {
  QVariantMap map;
  Document().toVariantMap(map, false);
  // Set after toVariantMap so that the requested version stands. Only the label changes: the body
  // keeps the layout the current writer gives it, even for "2.0".
  map["ver"] = QString::fromLatin1(version);
  QByteArray text;
  qz::json::Json2Qt::Convert(map, text, false);
  return text;
}

void BM_DocumentToJson(benchmark::State& state) {
  // Built once outside the loop; the timing covers the two steps from record to map and from map
  // to text.
  const PrivateContainer record = Document();
  for (auto _ : state) {
    QVariantMap map;
    record.toVariantMap(map, false);
    QByteArray text;
    qz::json::Json2Qt::Convert(map, text, false);
    benchmark::DoNotOptimize(text);
  }
  SetBytes(state);
}
BENCHMARK(BM_DocumentToJson)->Unit(benchmark::kMillisecond);

void ReadDocument(benchmark::State& state, const char* version) {
  const QByteArray text = DocumentText(version);
  for (auto _ : state) {
    // The text is parsed anew each time, so every read starts from an untouched map and the
    // parsing is part of the measured time.
    QVariantMap map;
    qz::json::Json2Qt::Convert(text.constData(), static_cast<std::uint64_t>(text.size()), map);
    PrivateContainer record;
    // A refused document would otherwise pass for a very fast read.
    if (!PrivateContainerAccess::readAndPatchVariantMap(record, map, nullptr))
      state.SkipWithError("not read");
    benchmark::DoNotOptimize(record);
  }
  SetBytes(state);
}

void BM_DocumentFromJson(benchmark::State& state) { ReadDocument(state, "2.3"); }
BENCHMARK(BM_DocumentFromJson)->Unit(benchmark::kMillisecond);

void BM_DocumentFromJsonVersion2_0(benchmark::State& state) { ReadDocument(state, "2.0"); }
BENCHMARK(BM_DocumentFromJsonVersion2_0)->Unit(benchmark::kMillisecond);

/// Documents wide rather than big: many small contents, of the current
/// version and from 2.0 so that every step walks them. The time per content
/// should stay flat.
void ReadWideDocument(benchmark::State& state, const char* version) {
  PrivateContainer record;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    PrivateContainer::ContentRecord content;
    // Odd indices become layers and even ones cameras, so 1000 contents are 500 of each.
    content.mTypeName = i % 2 ? "layer" : "camera";
    content.mData = i % 2 ? QVariantMap{{"filterset", QVariantMap{{"filters", QVariantList{}}}}}
                          : QVariantMap{{"thumbnail", QString("VEhVTUI=")}};
    PrivateContainerAccess::contents(record).push_back(content);
  }
  QVariantMap map;
  record.toVariantMap(map, false);
  // As in DocumentText, the label is replaced once the map is written, and it decides which
  // version steps the reader runs.
  map["ver"] = QString::fromLatin1(version);
  QByteArray text;
  qz::json::Json2Qt::Convert(map, text, false);
  for (auto _ : state) {
    QVariantMap document;
    qz::json::Json2Qt::Convert(text.constData(), static_cast<std::uint64_t>(text.size()), document);
    PrivateContainer read;
    if (!PrivateContainerAccess::readAndPatchVariantMap(read, document, nullptr))
      state.SkipWithError("not read");
    benchmark::DoNotOptimize(read);
  }
  // Counts contents rather than bytes: a flat time per content shows as the same items per second
  // at 1000, 10000 and 100000.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_WideDocumentFromJson(benchmark::State& state) { ReadWideDocument(state, "2.3"); }
BENCHMARK(BM_WideDocumentFromJson)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

void BM_WideDocumentFromJsonVersion2_0(benchmark::State& state) { ReadWideDocument(state, "2.0"); }
BENCHMARK(BM_WideDocumentFromJsonVersion2_0)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

} // namespace
