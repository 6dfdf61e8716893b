#pragma once

// The stored form of a document's content in a document store: the length of
// the JSON text as an unsigned 32-bit little-endian integer, then one zlib
// stream (RFC 1950, 32 KiB window, level 6) of the whole text. An empty
// content stands for an empty document.
//
// This source is compiled into every library that reads or writes document
// contents (object library, exported by none). Plain functions, safe on any
// thread; failures answer false with the output emptied, and say nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kv::proxy::impl {

/// Deflate never expands data more than this ratio (its largest is about
/// 1032:1 for a run of one byte), so an announced length above it times the
/// compressed bytes cannot be true and is refused before any allocation.
inline constexpr std::uint64_t kMaxInflateRatio = 1032;

/// Replaces `content` by the stored form of `text`. False when the text is
/// longer than the 32-bit length can announce or zlib fails.
bool EncodeDocStoreContent(const char* text, std::size_t length, std::vector<char>& content);

/// Replaces `text` by the JSON text of a stored content. Empty content gives
/// an empty text; 1 to 3 bytes, an impossible announced length, a broken
/// stream or one that does not end within the announced length are refused.
/// `inflaterFailed`, when given, tells a refusal because zlib's inflater
/// could not start (no memory), which some callers report apart.
bool DecodeDocStoreContent(const char* content, std::size_t size, std::string& text,
                           bool* inflaterFailed = nullptr);

} // namespace kv::proxy::impl
