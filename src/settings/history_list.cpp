#include "history_list.h"

#include <algorithm>
#include <cstring>

#include "codepage.h"

namespace talve {
namespace {

constexpr std::size_t kRecordHeaderBytes = 8;

std::int32_t ReadInt32(const char* at) {
  unsigned char b[4];
  std::memcpy(b, at, 4);
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
      (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
}

void AppendInt32(std::string& out, std::int32_t value) {
  auto bits = static_cast<std::uint32_t>(value);
  for (int k = 0; k < 4; ++k) out += static_cast<char>((bits >> (8 * k)) & 0xFF);
}

void AppendEntry(std::string& out, HistoryKind kind, std::string_view text) {
  text = text.substr(0, text.find('\0'));
  AppendHistoryRecord(out, kind, CutAtCharBoundary(text, kHistoryTextLimit));
}

std::vector<std::string>* ListOf(Histories& histories, std::int32_t kind) {
  switch (kind) {
    case kHistorySearch:
      return &histories.search;
    case kHistoryReplace:
      return &histories.replace;
    case kHistoryPath:
      return &histories.paths;
    case kHistoryApp:
      return &histories.apps;
    default:
      return nullptr;  // an unknown kind belongs to no box
  }
}

}  // namespace

std::string EncodeHistories(const Histories& histories) {
  std::string out;
  for (const std::string& text : histories.search) AppendEntry(out, kHistorySearch, text);
  for (const std::string& text : histories.replace) AppendEntry(out, kHistoryReplace, text);
  for (const std::string& text : histories.paths) AppendEntry(out, kHistoryPath, text);
  // Bottom-up, so that a reader inserting each at the top restores the order.
  for (auto app = histories.apps.rbegin(); app != histories.apps.rend(); ++app) {
    AppendEntry(out, kHistoryApp, *app);
  }
  return out;
}

Histories DecodeHistories(std::string_view data) {
  Histories histories;
  ReadHistoryRecords(data, [&histories](std::int32_t kind, std::string_view text) {
    if (std::vector<std::string>* list = ListOf(histories, kind)) list->emplace_back(text);
  });
  std::reverse(histories.apps.begin(), histories.apps.end());  // stored bottom-up
  return histories;
}

void ReadHistoryRecords(std::string_view data,
                        const std::function<void(std::int32_t, std::string_view)>& entry) {
  std::size_t offset = 0;
  while (offset < data.size()) {
    if (data.size() - offset < kRecordHeaderBytes) return;
    std::int32_t kind = ReadInt32(data.data() + offset);
    std::int32_t length = ReadInt32(data.data() + offset + 4);
    offset += kRecordHeaderBytes;
    if (length < 0 || static_cast<std::size_t>(length) > kHistoryTextLimit ||
        static_cast<std::size_t>(length) > data.size() - offset) {
      return;
    }
    std::string_view text = data.substr(offset, static_cast<std::size_t>(length));
    // The text was a C string in its box: it ends at a NUL.
    text = text.substr(0, text.find('\0'));
    entry(kind, text);
    offset += static_cast<std::size_t>(length);
  }
}

void AppendHistoryRecord(std::string& out, std::int32_t kind, std::string_view text) {
  AppendInt32(out, kind);
  AppendInt32(out, static_cast<std::int32_t>(text.size()));
  out.append(text);
}

}  // namespace talve
