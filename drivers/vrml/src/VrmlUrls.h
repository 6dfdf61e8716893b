#pragma once

// The files a VRML file names: inlined scenes and texture images, found
// beside the file being read.

#include "tVrmlValue.h"

#include <string>

namespace qz {

class qzImage;
class VrmlReaderPrivate;

/// A relative URL joined to the file's folder when that names a readable
/// file, else the URL as written.
std::string vrmlResolveUrl(VrmlReaderPrivate& reader, const std::string& url);
/// The image of a URL, loaded once per parse; null (reported with kind 3
/// and the URL as written) when it cannot be loaded.
qzImage* vrmlLoadImage(VrmlReaderPrivate& reader, const std::string& url,
                       const tVrmlLocation& location);

} // namespace qz
