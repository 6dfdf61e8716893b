/*
 * Supplies the shared base behaviour of the drivers that the managers choose from. Mesh drivers
 * answer canLoad and canSave from their extension sets and keep messages under a mutex. The text
 * driver only reads: it accepts the empty request, then returns the file as rows that each end in
 * a plain line feed.
 */
#include <qzSceneGraph/qzCoreImageDrivers.h>
#include <qzSceneGraph/qzCoreIniDriver.h>
#include <qzSceneGraph/qzCoreMaterialDriver.h>
#include <qzSceneGraph/qzCoreMeshDriver.h>
#include <qzSceneGraph/qzCoreTextDriver.h>

#include <qzSystem/qzLogObject.h>

#include <cstdio>

namespace qz {

qzCoreMeshDriver::qzCoreMeshDriver() = default;
qzCoreMeshDriver::~qzCoreMeshDriver() = default;

qzCoreMeshDriver::HandleRequestResult qzCoreMeshDriver::canLoad(const qzDeviceExtensionRequest& request,
                                                                const qzVariant::qzVariantMapImpl&) const {
  // Only the second part of the request, the extension, is looked up, and it must match exactly;
  // the options do not affect the answer.
  return mLoadExtensions.count(request.second) ? PREFERRED_HANDLER : CANNOT_HANDLE;
}

qzCoreMeshDriver::HandleRequestResult qzCoreMeshDriver::canSave(const std::string& extension,
                                                                const qzVariant::qzVariantMapImpl&) const {
  return mSaveExtensions.count(extension) ? PREFERRED_HANDLER : CANNOT_HANDLE;
}

const std::set<std::string>& qzCoreMeshDriver::getLoadExtensions() const { return mLoadExtensions; }
const std::set<std::string>& qzCoreMeshDriver::getSaveExtensions() const { return mSaveExtensions; }

void qzCoreMeshDriver::getLastErrorsAndWarnings(std::vector<qzErrorMessage>& messages) const {
  // Passing the driver's own list would assign it to itself, so this returns before taking the
  // lock. Otherwise the caller's list is replaced, not extended.
  if (&messages == &mMessages) return;
  const std::lock_guard<std::mutex> lock(mMessagesInUse);
  messages = mMessages;
}

qzCoreImageIODriver::qzCoreImageIODriver() = default;
qzCoreImageIODriver::~qzCoreImageIODriver() = default;
qzCoreImageCompressorDriver::qzCoreImageCompressorDriver() = default;
qzCoreImageCompressorDriver::~qzCoreImageCompressorDriver() = default;
qzCoreIniDriver::qzCoreIniDriver() = default;
qzCoreIniDriver::~qzCoreIniDriver() = default;
qzCoreMaterialDriver::qzCoreMaterialDriver() = default;
qzCoreMaterialDriver::~qzCoreMaterialDriver() = default;

qzCoreTextDriver::qzCoreTextDriver() = default;
qzCoreTextDriver::~qzCoreTextDriver() = default;

qzCoreTextDriver::HandleRequestResult qzCoreTextDriver::canLoad(const std::string& request,
                                                                const qzVariant::qzVariantMapImpl&) const {
  // qzTextFileManager asks with an empty string, which is the one request accepted here.
  return request.empty() ? PREFERRED_HANDLER : CANNOT_HANDLE;
}

qzCoreTextDriver::HandleRequestResult qzCoreTextDriver::canSave(const std::string&,
                                                                const qzVariant::qzVariantMapImpl&) const {
  return CANNOT_HANDLE;
}

bool qzCoreTextDriver::readTextFile(std::string& text, const std::string& path) const {
  // Rows longer than this fail the read (the line end is not counted).
  constexpr std::size_t kRowLimit = 2047;
  text.clear();
  std::string native = path;
  for (char& c : native)
    if (c == '\\') c = '/';
  std::FILE* file = std::fopen(native.c_str(), "rb");
  if (!file) return false;
  std::string row;
  bool ok = true;
  // c keeps the character that ended the row, so EOF stops the outer loop only after a last row
  // without a line end has been added.
  for (int c = 0; ok && c != EOF;) {
    row.clear();
    while ((c = std::getc(file)) != EOF && c != '\n') {
      row.push_back(char(c));
      if (row.size() > kRowLimit) break; // a carriage return may still follow
    }
    if (!row.empty() && row.back() == '\r') row.pop_back();
    // A row of 2046 characters ending in CR LF fills 2047 places, loses the carriage return above
    // and passes.
    if (row.size() >= kRowLimit) {
      qzLogObject(WARNING, nullptr, qzLog::editPtr()) << "Error reading " << path << "Too many characters in row\n";
      ok = false;
    } else if (!row.empty()) {
      // Empty rows are dropped, and a last row without a line end gains one.
      text += row;
      text += '\n';
    }
  }
  std::fclose(file);
  return ok;
}

bool qzCoreTextDriver::saveTextFile(const std::string&, const std::string&) const { return false; }

} // namespace qz
