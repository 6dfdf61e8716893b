/*
 * Stores a status code with its message text, replacing both together.
 */
#include <fbxsdk/FbxStatus.h>

void FbxStatus::SetCode(EStatusCode code, const std::string& text) {
  mCode = code;
  mText = text;
}
