#pragma once

#include <cstddef>
#include <string>

/// The SDK's text value: bytes, usually UTF-8, that may hold zero bytes.
/// A plain value type; copies are independent.
class FbxString {
public:
  FbxString() = default;
  FbxString(const char* text) : mText(text ? text : "") {}
  FbxString(const char* data, std::size_t size) : mText(data ? std::string(data, size) : std::string()) {}
  FbxString(std::string text) : mText(std::move(text)) {}

  /// The bytes, followed by a zero byte.
  const char* Buffer() const { return mText.c_str(); }
  operator const char*() const { return mText.c_str(); }
  std::size_t Size() const { return mText.size(); }
  bool IsEmpty() const { return mText.empty(); }
  const std::string& str() const { return mText; }

  friend bool operator==(const FbxString& a, const FbxString& b) { return a.mText == b.mText; }
  friend bool operator==(const FbxString& a, const char* b) { return a.mText == (b ? b : ""); }
  FbxString& operator+=(const FbxString& other) {
    mText += other.mText;
    return *this;
  }
  friend FbxString operator+(FbxString a, const FbxString& b) { return a += b; }

private:
  std::string mText;
};
