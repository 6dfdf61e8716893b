/*
 * Reads the identity strings of the current GL context and keeps them with the version numbers
 * parsed from them. Initialisation resets every field first, so a failed read leaves "Unknown" and
 * zeros rather than values from an earlier context. Lookups and the exported map then work on this
 * snapshot without calling GL.
 */
#include <qzRendering/qzGLConfiguration.h>

#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzVariantListImpl.h>

#include <GL/glew.h>

#include <locale>
#include <sstream>

namespace qz {

namespace {

// Null when GL refuses the name, so callers test the result before building a std::string from it.
const char* readString(GLenum name) { return reinterpret_cast<const char*>(glGetString(name)); }

// Leading digits of text as stream extraction reads them; 0 when it does
// not start with a number.
std::int32_t leadingNumber(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  std::int32_t value = 0;
  // Text such as "core", an empty string and a number too large for 32 bits all fail here and give
  // 0.
  if (!(in >> value)) return 0;
  return value;
}

} // namespace

qzGLConfiguration::qzGLConfiguration() { clearGLConfiguration(); }
qzGLConfiguration::~qzGLConfiguration() = default;

void qzGLConfiguration::clearGLConfiguration() {
  mVendor = mRenderer = mGLVersion = mShadingVersion = "Unknown";
  mExtensions.clear();
  mShadingMajor = mShadingMinor = mGLMajor = mGLMinor = 0;
}

void qzGLConfiguration::setGLVersion(const std::string& version) {
  mGLVersion = version;
  SplitGLVersionString(version, mGLMajor, mGLMinor);
}

void qzGLConfiguration::setShadingVersion(const std::string& version) {
  mShadingVersion = version;
  SplitGLVersionString(version, mShadingMajor, mShadingMinor);
}

// Only the first word counts: "4.6.0 Mesa" gives the word "4.6.0", major text "4", rest "6.0" and
// minor text "6", so the result is 4 and 6.
void qzGLConfiguration::SplitGLVersionString(const std::string& text, std::int32_t& major, std::int32_t& minor) {
  major = minor = 0;
  std::string copy = text;
  qzStringUtils::ltrim(copy);
  if (copy.empty()) return;
  const std::string word = copy.substr(0, copy.find(' '));
  const std::size_t dot = word.find('.');
  const std::string majorText = word.substr(0, dot);
  const std::string rest = dot == std::string::npos ? word : word.substr(dot + 1);
  const std::string minorText = rest.substr(0, rest.find('.'));
  major = leadingNumber(majorText);
  minor = leadingNumber(minorText);
}

bool qzGLConfiguration::initializeGLConfiguration() {
  clearGLConfiguration();
  const char* vendor = readString(GL_VENDOR);
  if (vendor) mVendor = vendor;
  const char* renderer = readString(GL_RENDERER);
  if (renderer) mRenderer = renderer;
  const char* version = readString(GL_VERSION);
  if (version) setGLVersion(version);
  const char* shading = readString(GL_SHADING_LANGUAGE_VERSION);
  if (shading) setShadingVersion(shading);
  const char* extensions = readString(GL_EXTENSIONS);
  // Core profile contexts give null here; the strings read so far are kept although the result is
  // false.
  if (!extensions) return false;
  const std::string all = extensions;
  std::size_t at = 0;
  while (at < all.size()) {
    const std::size_t begin = all.find_first_not_of(" \t\n", at);
    if (begin == std::string::npos) break;
    const std::size_t end = all.find_first_of(" \t\n", begin);
    mExtensions.push_back(all.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    at = end == std::string::npos ? all.size() : end;
  }
  return vendor && renderer && version && shading;
}

bool qzGLConfiguration::isSupportedExtension(const std::string& name) const {
  // Whole names are compared, since a text search for GL_EXT_texture would also hit
  // GL_EXT_texture3D.
  for (const std::string& extension : mExtensions)
    if (extension == name) return true;
  return false;
}

void qzGLConfiguration::toVariantMap(qzVariant::qzVariantMapImpl& map) const {
  map["gpu"] = qzVariant(mVendor + " " + mRenderer);
  map["version"] = qzVariant(mGLVersion);
  map["glsl"] = qzVariant(mShadingVersion);
  qzVariant& list = map["extensions"];
  // A list already stored under this key is kept and added to; anything else is replaced.
  if (list.getType() != qzVariant::LIST) list = qzVariant(qzVariant::LIST);
  for (const std::string& extension : mExtensions) list.editList().push_back(qzVariant(extension));
}

} // namespace qz
