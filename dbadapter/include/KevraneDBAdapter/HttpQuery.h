#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

#include <qzPgDatabase/qzPostgreBinaryQueryInterface.h>

#include <cstdint>
#include <vector>

namespace kv::kvimpl {

/// A statement with its typed parameters as the proxy runs it over HTTP:
/// the text, the type codes and the PostgreSQL binary values are those the
/// base keeps; `getData` writes them as the little-endian request envelope
/// (magic 0xDEADBEEF, version 1, the item count n = parameters + 1, the
/// item type codes with the text's code 5 first, a null bitmap of
/// ceil(n / 32) words, the text as a length and its bytes, then each
/// non-NULL value in its wire form). It executes nothing itself.
///
/// One thread at a time; the worker reuses one for all its tasks.
class KEVRANEDBADAPTER_EXPORT HttpQuery : public qz::pg::qzPostgreBinaryQueryInterface {
public:
  HttpQuery();
  ~HttpQuery() override;

  void clearQueryImpl() override;

  /// Sizes `data` to exactly `getPostSize` bytes and writes the envelope.
  /// False, `data` emptied, for an envelope of 2 GiB or more, which the
  /// format's 32-bit lengths cannot describe.
  bool getData(std::vector<char>& data) const;
  /// The envelope's size in bytes; -1 when it would reach 2 GiB.
  int getPostSize() const;
  /// 4 × (3 + n + w): magic, version, count, type codes and bitmap.
  int getPGHeaderStreamSize() const;

  /// The size of one value in the envelope: 0 for a NULL value (null
  /// pointer) and for the codes that carry none (15 to 19); -1 for a value
  /// whose wire form reaches 2 GiB.
  static int GetPGObjectStreamSize(qz::pg::PgType type, int length, const char* value);
  /// 4 × ceil(count / 32): the bitmap of `count` items.
  static int GetSizeForNullData(int count);
  /// Writes the item of `type` at the carried positions: its type code at
  /// `typePosition`, its NULL bit (bit `bitIndex` of the word at
  /// `bitmapPosition`) or its value at `valuePosition`; then advances the
  /// positions and moves to the next bitmap word after bit 31. The buffer
  /// must hold GetPGObjectStreamSize bytes at `valuePosition`.
  static void WritePGObjectContentStream(int& typePosition, int& bitmapPosition, int& valuePosition,
                                         int& bitIndex, char* buffer, qz::pg::PgType type, int length,
                                         const char* value);
};

} // namespace kv::kvimpl
