// Compressed files and archives made at test time with libarchive's writer,
// so that every fixture is built by the test that reads it. Link
// LibArchive::LibArchive to use it.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>
#include <vector>

namespace talve::test {

struct MemberBytes {
  std::string name;  // ignored for a compressed single file
  std::string bytes;
};

enum class Packing { kGzip, kBzip2, kXz, kZstd, kZip, kTar, kTarGz, kTarXz, kSevenZip };

// Writes `members` to `path` packed as `packing` (a compressed single file
// takes the first member alone); with `passphrase` a zip's members are
// encrypted. False when this libarchive cannot write that packing.
inline bool WritePacked(const std::string& path, Packing packing,
                        const std::vector<MemberBytes>& members, const char* passphrase = nullptr) {
  struct archive* out = archive_write_new();
  int status = ARCHIVE_OK;
  bool single = false;
  switch (packing) {
    case Packing::kGzip:
    case Packing::kBzip2:
    case Packing::kXz:
    case Packing::kZstd:
      single = true;
      status = archive_write_set_format_raw(out);
      break;
    case Packing::kZip:
      status = archive_write_set_format_zip(out);
      break;
    case Packing::kSevenZip:
      status = archive_write_set_format_7zip(out);
      break;
    case Packing::kTar:
    case Packing::kTarGz:
    case Packing::kTarXz:
      status = archive_write_set_format_pax_restricted(out);
      break;
  }
  if (status == ARCHIVE_OK && (packing == Packing::kGzip || packing == Packing::kTarGz)) {
    status = archive_write_add_filter_gzip(out);
  }
  if (status == ARCHIVE_OK && packing == Packing::kBzip2)
    status = archive_write_add_filter_bzip2(out);
  if (status == ARCHIVE_OK && (packing == Packing::kXz || packing == Packing::kTarXz)) {
    status = archive_write_add_filter_xz(out);
  }
  if (status == ARCHIVE_OK && packing == Packing::kZstd)
    status = archive_write_add_filter_zstd(out);
  if (status == ARCHIVE_OK && passphrase) {
    status = archive_write_set_options(out, "zip:encryption=zipcrypt");
    if (status == ARCHIVE_OK) status = archive_write_set_passphrase(out, passphrase);
  }
  if (status != ARCHIVE_OK || archive_write_open_filename(out, path.c_str()) != ARCHIVE_OK) {
    archive_write_free(out);
    return false;
  }
  bool written = true;
  for (const MemberBytes& member : members) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, member.name.empty() ? "data" : member.name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(member.bytes.size()));
    archive_entry_set_mtime(entry, 1700000000, 0);
    written = written && archive_write_header(out, entry) == ARCHIVE_OK &&
              archive_write_data(out, member.bytes.data(), member.bytes.size()) ==
                  static_cast<la_ssize_t>(member.bytes.size());
    archive_entry_free(entry);
    if (single) break;
  }
  written = archive_write_close(out) == ARCHIVE_OK && written;
  archive_write_free(out);
  return written;
}

}  // namespace talve::test
