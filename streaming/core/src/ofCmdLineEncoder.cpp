#include <LiveGenCore/ofCmdLineEncoder.h>

#include <qzOpenSSL/qzBase64.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <zlib.h>

#include <cstdint>
#include <cstring>

namespace ofCmdLineEncoder {
namespace {

const char* const kMarker = "-argenc";
const char* const kMarkerCompressed = "-argencz";
// A command line is limited to a few hundred KiB on every platform; a
// declared length above this is a forged payload, refused before allocating.
constexpr std::uint32_t kMaxUncompressedLength = 64u * 1024u * 1024u;
constexpr std::size_t kMaxDeflateRatio = 1100;

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t getU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::vector<std::uint8_t> writePayload(const std::vector<std::string>& args) {
  std::vector<std::uint8_t> out;
  putU32(out, static_cast<std::uint32_t>(args.size()));
  for (const std::string& arg : args) {
    putU32(out, static_cast<std::uint32_t>(arg.size()));
    out.insert(out.end(), arg.begin(), arg.end());
  }
  return out;
}

bool compress(const std::vector<std::uint8_t>& payload, std::vector<std::uint8_t>& out) {
  const std::uint32_t length = static_cast<std::uint32_t>(payload.size());
  const std::uint32_t bound = 4u + length + 15u + 5u * (length >> 14);
  out.assign(bound, 0);
  out[0] = static_cast<std::uint8_t>(length);
  out[1] = static_cast<std::uint8_t>(length >> 8);
  out[2] = static_cast<std::uint8_t>(length >> 16);
  out[3] = static_cast<std::uint8_t>(length >> 24);
  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  stream.next_in = const_cast<Bytef*>(payload.data());
  stream.avail_in = length;
  stream.next_out = out.data() + 4;
  stream.avail_out = bound - 4u;
  const int rc = deflate(&stream, Z_FINISH);
  const uLong produced = stream.total_out;
  deflateEnd(&stream);
  if (rc != Z_STREAM_END) return false;
  out.resize(4 + produced);
  return true;
}

// A refused compressed payload leaves `data` empty, which
// the payload reader treats as too short.
void decompress(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& data) {
  data.clear();
  if (bytes.size() < 4) return;
  const std::uint32_t length = getU32(bytes.data());
  // Deflate never packs more than about 1032 bytes into one, so a length
  // beyond that ratio of what is present cannot be true either.
  if (length > kMaxUncompressedLength || length > (bytes.size() - 4) * kMaxDeflateRatio) return;
  z_stream stream{};
  if (inflateInit2(&stream, 15) != Z_OK) {
    qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr()) << "DeCompressString init error";
    return;
  }
  std::vector<std::uint8_t> out(length);
  // zlib wants a non-null output even when nothing is to be written.
  std::uint8_t none = 0;
  stream.next_in = const_cast<Bytef*>(bytes.data() + 4);
  stream.avail_in = static_cast<uInt>(bytes.size() - 4);
  stream.next_out = length ? out.data() : &none;
  stream.avail_out = length;
  const int rc = inflate(&stream, Z_FINISH);
  inflateEnd(&stream);
  if (rc == Z_STREAM_END) data = std::move(out);
}

bool readPayload(const std::vector<std::uint8_t>& data, std::vector<std::string>& args) {
  const std::size_t size = data.size();
  if (size < 4) return false;
  const std::uint32_t count = getU32(data.data());
  std::size_t pos = 4;
  // Every argument needs at least its 4-byte length: a larger count is a
  // forged one, refused before reserving for it.
  if (count > (size - pos) / 4) return false;
  args.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (size - pos < 4) return false;
    const std::uint32_t length = getU32(data.data() + pos);
    pos += 4;
    if (size - pos < length) return false;
    args.emplace_back(reinterpret_cast<const char*>(data.data() + pos), length);
    pos += length;
  }
  return true;
}

} // namespace

std::vector<std::string> EncodeCmdLineUtf8(const std::vector<std::string>& args) {
  const std::vector<std::uint8_t> payload = writePayload(args);
  std::vector<std::uint8_t> compressed;
  const bool useCompressed = compress(payload, compressed) && compressed.size() < payload.size();
  const std::vector<std::uint8_t>& bytes = useCompressed ? compressed : payload;
  std::string text;
  qz::base64Encode(bytes.data(), bytes.size(), text, qz::BASE64_URL);
  return {useCompressed ? kMarkerCompressed : kMarker, text};
}

std::vector<std::string> DecodeCmdLineUtf8(const std::vector<std::string>& args) {
  std::size_t plain = args.size();
  std::size_t packed = args.size();
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (packed == args.size() && args[i] == kMarkerCompressed) packed = i;
    if (plain == args.size() && args[i] == kMarker) plain = i;
  }
  const bool isCompressed = packed != args.size();
  const std::size_t at = isCompressed ? packed : plain;
  if (at + 1 >= args.size()) return args;
  std::vector<std::uint8_t> bytes;
  if (!qz::base64Decode(args[at + 1], bytes, qz::BASE64_URL)) return args;
  std::vector<std::uint8_t> data;
  if (isCompressed) {
    decompress(bytes, data);
  } else {
    data = std::move(bytes);
  }
  std::vector<std::string> decoded;
  if (!readPayload(data, decoded)) return args;
  std::vector<std::string> result(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(at));
  result.insert(result.end(), std::make_move_iterator(decoded.begin()), std::make_move_iterator(decoded.end()));
  result.insert(result.end(), args.begin() + static_cast<std::ptrdiff_t>(at + 2), args.end());
  return result;
}

std::string ToUtf8String(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& arg : args) {
    out += '"';
    std::size_t backslashes = 0;
    for (char c : arg) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      // Backslashes before a quote are doubled and the quote escaped; any
      // other run of backslashes stays literal.
      out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
      backslashes = 0;
      out += c;
    }
    // Before the closing quote every backslash must be doubled.
    out.append(2 * backslashes, '\\');
    out += "\" ";
  }
  return out;
}

} // namespace ofCmdLineEncoder
