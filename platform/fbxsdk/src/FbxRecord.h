#pragma once

// The record tree of an FBX file, as both forms of the format hold it: a
// record has a name, a list of typed values and child records.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace fbxsdk_impl {

/// One value of a record. `type` is the binary form's type code: 'C' bool or
/// byte, 'Y' int16, 'I' int32, 'L' int64, 'F' float, 'D' double, 'S' string,
/// 'R' raw bytes; arrays 'b' bool, 'c' byte, 'i' int32, 'l' int64, 'f'
/// float, 'd' double. Scalars hold an int64 or a double, strings and raw bytes a
/// string, arrays a vector (unless the reader was told to skip array
/// contents: then the vector is empty and `arrayLength` tells the size).
struct FbxRecordValue {
  char type = 'I';
  std::uint32_t arrayLength = 0;
  std::variant<std::int64_t, double, std::string, std::vector<std::int64_t>, std::vector<double>> value =
      std::int64_t(0);

  bool isString() const { return type == 'S' || type == 'R'; }
  bool isInteger() const { return type == 'C' || type == 'Y' || type == 'I' || type == 'L'; }
  bool isReal() const { return type == 'F' || type == 'D'; }
  bool isNumber() const { return isInteger() || isReal(); }
  bool isArray() const { return type == 'b' || type == 'c' || type == 'i' || type == 'l' || type == 'f' || type == 'd'; }

  /// Any scalar number as int64 (reals truncated toward zero, clamped);
  /// 0 for other values.
  std::int64_t asInteger() const;
  /// Any scalar number as double; 0 for other values.
  double asReal() const;
  /// The bytes of a string or raw value; empty for other values.
  const std::string& asString() const;
  /// The items of an integer array (empty for other values), of a real
  /// array (integers converted for ASCII files, whose arrays of whole
  /// numbers read as integers).
  const std::vector<std::int64_t>& integers() const;
  std::vector<double> reals() const;
};

struct FbxRecord {
  std::string name;
  std::vector<FbxRecordValue> values;
  std::vector<FbxRecord> children;

  /// The first child of that name, or null.
  const FbxRecord* child(const std::string& childName) const;
};

struct FbxRecordDocument {
  bool binary = false;
  /// The FBX version: the binary header's, or for ASCII files the
  /// header extension's FBXVersion (0 when absent).
  std::uint32_t version = 0;
  std::vector<FbxRecord> records;

  const FbxRecord* record(const std::string& name) const;
};

} // namespace fbxsdk_impl
