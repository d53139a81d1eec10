#pragma once
// A zip archive made in memory for tests of the spreadsheet reader: entries
// stored or deflated (zlib), and whatever damage a test wants done to the
// bytes afterwards. No zip64: archives under 4 GiB of at most 65535 entries.
#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_support {

struct ZipEntry {
  std::string name;
  std::string content;
  bool deflate = true;
};

inline void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// `content` deflated raw, as a zip entry holds it.
inline std::string Deflate(const std::string& content) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&stream, content.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  stream.avail_in = static_cast<uInt>(content.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(stream.total_out);
  return out;
}

inline std::string MakeZip(const std::vector<ZipEntry>& entries) {
  std::string archive, directory;
  for (const ZipEntry& entry : entries) {
    const std::string data = entry.deflate ? Deflate(entry.content) : entry.content;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(entry.content.data()), static_cast<uInt>(entry.content.size())));
    const auto offset = static_cast<std::uint32_t>(archive.size());
    const auto fields = [&](std::string& out) {
      PutLittleEndian(out, 20, 2);                          // version needed
      PutLittleEndian(out, 0, 2);                           // flags
      PutLittleEndian(out, entry.deflate ? 8 : 0, 2);       // method
      PutLittleEndian(out, 0, 2);                           // time
      PutLittleEndian(out, (46u << 9) | (1u << 5) | 1, 2);  // date: 2026-01-01
      PutLittleEndian(out, crc, 4);
      PutLittleEndian(out, static_cast<std::uint32_t>(data.size()), 4);
      PutLittleEndian(out, static_cast<std::uint32_t>(entry.content.size()), 4);
      PutLittleEndian(out, static_cast<std::uint32_t>(entry.name.size()), 2);
      PutLittleEndian(out, 0, 2);  // extra field
    };
    PutLittleEndian(archive, 0x04034b50, 4);
    fields(archive);
    archive += entry.name + data;

    PutLittleEndian(directory, 0x02014b50, 4);
    PutLittleEndian(directory, 20, 2);  // version made by
    fields(directory);
    PutLittleEndian(directory, 0, 2);  // comment
    PutLittleEndian(directory, 0, 2);  // disk
    PutLittleEndian(directory, 0, 2);  // internal attributes
    PutLittleEndian(directory, 0, 4);  // external attributes
    PutLittleEndian(directory, offset, 4);
    directory += entry.name;
  }
  const auto directoryOffset = static_cast<std::uint32_t>(archive.size());
  archive += directory;
  PutLittleEndian(archive, 0x06054b50, 4);
  PutLittleEndian(archive, 0, 2);
  PutLittleEndian(archive, 0, 2);
  PutLittleEndian(archive, static_cast<std::uint32_t>(entries.size()), 2);
  PutLittleEndian(archive, static_cast<std::uint32_t>(entries.size()), 2);
  PutLittleEndian(archive, static_cast<std::uint32_t>(directory.size()), 4);
  PutLittleEndian(archive, directoryOffset, 4);
  PutLittleEndian(archive, 0, 2);
  return archive;
}

}  // namespace test_support
