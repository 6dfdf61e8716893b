#pragma once

// RapidJSON's SAX reader over a whole reply with a handler that keeps
// nothing: the yardstick of the reply scanners' throughput.

#include <benchmark/benchmark.h>
#include <rapidjson/reader.h>

#include <cstdint>
#include <string>

namespace qzbench {

struct NullHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, NullHandler> {};

inline void RapidJsonSax(benchmark::State& state, const std::string& reply) {
  for (auto _ : state) {
    rapidjson::Reader reader;
    rapidjson::StringStream stream(reply.c_str());
    NullHandler handler;
    benchmark::DoNotOptimize(reader.Parse(stream, handler));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}

} // namespace qzbench
