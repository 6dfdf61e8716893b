#pragma once

#include <fbxsdk/fbxsdkExport.h>

#include <string>

/// The outcome of the last import or export step: a code and, on failure,
/// a text that says what failed and why. A plain value.
class FBXSDK_EXPORT FbxStatus {
public:
  enum EStatusCode : int {
    eSuccess = 0,
    eFailure = 1,
    eInsufficientMemory = 2,
    eInvalidParameter = 3,
    eIndexOutOfRange = 4,
    eInvalidFileVersion = 6,
    eInvalidFile = 7,
    eCancelled = 9
  };

  EStatusCode GetCode() const { return mCode; }
  bool Error() const { return mCode != eSuccess; }
  /// Null when the status holds no text (on success).
  const char* GetErrorString() const { return mText.empty() ? nullptr : mText.c_str(); }
  void SetCode(EStatusCode code, const std::string& text = std::string());
  void Clear() { SetCode(eSuccess); }

private:
  EStatusCode mCode = eSuccess;
  std::string mText;
};
