#include <qzSystem/SystemError.h>
#include <qzSystem/qzStringUtils.h>

#include <string.h>

namespace qz {

std::string SystemError::toString() const {
  // strerrordesc_np gives the text without the "Unknown error N" filler of
  // strerror, so a code the system does not know is recognisable.
  const char* systemText = ::strerrordesc_np(mErrorCode);
  std::string text = systemText
                         ? qzStringUtils::convertCharset(systemText, qzStringUtils::LOCAL_CODEPAGE,
                                                         qzStringUtils::UTF8)
                         : std::string("Unknown Error");
  qzStringUtils::ReplaceAllOccurences(text, "\r\n", " ");
  qzStringUtils::ReplaceAllOccurences(text, "\n", " ");
  return text + " (" + qzStringUtils::fromInt(mErrorCode, 1) + ")";
}

} // namespace qz
