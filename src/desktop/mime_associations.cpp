/*
 * Answers lookups of classes-root keys from GIO's content-type and default-application data.
 * DesktopClassesValue chooses by the key's shape: an open-command key goes to DefaultAppCommand,
 * whose Exec text DesktopCommandLine rewrites, and a key without a backslash goes to
 * MimeTypeOfExtension. KnownType turns GLib's unknown type into no answer for the extension and
 * file lookups alike. Type names and GObjects sit in owning pointers, and strings are copied out
 * before those release them.
 */
#include "mime_associations.h"

#include <gio/gio.h>

#include <memory>

#include "codepage.h"

namespace talve {
namespace {

constexpr std::string_view kOpenCommandKey = "\\shell\\open\\command";

struct GFreeDeleter {
  void operator()(void* pointer) const { g_free(pointer); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;

struct GObjectDeleter {
  void operator()(void* object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using GObjectPointer = std::unique_ptr<T, GObjectDeleter>;

bool EndsWithIgnoringCase(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  std::string end(text.substr(text.size() - tail.size()));
  std::string lowered(tail);
  LowerAscii(end);
  LowerAscii(lowered);
  return end == lowered;
}

// GLib counts application/octet-stream as unknown, so that type yields nothing. The returned copy
// outlives the caller's GLib string.
std::optional<std::string> KnownType(const char* type) {
  if (!type || g_content_type_is_unknown(type)) return std::nullopt;
  return std::string(type);
}

// One parsed Exec word with its field codes handled; false when the word
// held field codes only and goes.
bool ConvertFieldCodes(const char* word, bool& fileCodeUsed, std::string& out) {
  out.clear();
  bool heldCode = false;
  for (const char* at = word; *at; ++at) {
    // A lone % at the end of a word has no code after it and stays as text.
    if (*at != '%' || at[1] == '\0') {
      out += *at;
      continue;
    }
    const char code = *++at;
    if (code == '%') {
      out += '%';
    } else {
      heldCode = true;
      const bool fileCode = code == 'f' || code == 'F' || code == 'u' || code == 'U';
      // The flag carries over from word to word: in "%f %U" the first becomes %1 and the second
      // adds nothing.
      if (fileCode && !fileCodeUsed) {
        out += "%1";
        fileCodeUsed = true;
      }
    }
  }
  // A word that was empty from the start is a real argument and stays; "%i" alone ends up empty
  // and goes.
  return !(heldCode && out.empty());
}

}  // namespace

std::optional<std::string> MimeTypeOfExtension(std::string_view extension) {
  // "/" or "\" means the last dot stood in a folder name: no extension key.
  if (extension.size() < 2 || extension.front() != '.' ||
      extension.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
    return std::nullopt;
  }
  // A NUL, refused above, would cut this name short at c_str().
  const std::string name = "file" + std::string(extension);
  gboolean uncertain = FALSE;
  GText type(g_content_type_guess(name.c_str(), nullptr, 0, &uncertain));
  return KnownType(type.get());
}

std::optional<std::string> MimeTypeOfFile(const std::string& path) {
  GObjectPointer<GFile> file(g_file_new_for_path(path.c_str()));
  GObjectPointer<GFileInfo> info(g_file_query_info(file.get(),
                                                   G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                                   G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  // A successful query settles the answer even when its type is unknown; only a failed one, as for
  // a missing file, falls back to the name.
  if (info) return KnownType(g_file_info_get_content_type(info.get()));
  gboolean uncertain = FALSE;
  GText type(g_content_type_guess(path.c_str(), nullptr, 0, &uncertain));
  return KnownType(type.get());
}

std::optional<std::string> DesktopClassOfFile(const std::string& path, std::string_view extension) {
  if (std::optional<std::string> type = MimeTypeOfExtension(extension)) return type;
  return MimeTypeOfFile(path);
}

std::optional<std::string> DefaultAppCommand(std::string_view mimeType) {
  const std::string type(mimeType);
  GObjectPointer<GAppInfo> app(g_app_info_get_default_for_type(type.c_str(), FALSE));
  if (!app) return std::nullopt;
  // For a desktop entry this is its Exec value, field codes and all.
  const char* exec = g_app_info_get_commandline(app.get());
  if (!exec) return std::nullopt;
  return DesktopCommandLine(exec);
}

std::optional<std::string> DesktopCommandLine(std::string_view exec) {
  const std::string text(exec);
  gint argc = 0;
  gchar** argv = nullptr;
  if (!g_shell_parse_argv(text.c_str(), &argc, &argv, nullptr)) return std::nullopt;
  std::string line;
  std::string word;
  bool fileCodeUsed = false;
  for (gint i = 0; i < argc; ++i) {
    if (!ConvertFieldCodes(argv[i], fileCodeUsed, word)) continue;
    if (!line.empty()) line += ' ';
    // Exec "/opt/My App/run" %U, with its path quoted, parses into two words; the first is quoted
    // again for its space, giving "/opt/My App/run" %1. Without quotes an empty word would vanish
    // when the line is split.
    const bool quote = word.empty() || word.find(' ') != std::string::npos;
    line += quote ? "\"" + word + "\"" : word;
  }
  g_strfreev(argv);
  return line;
}

std::optional<std::string> DesktopClassesValue(std::string_view keyPath) {
  if (EndsWithIgnoringCase(keyPath, kOpenCommandKey)) {
    std::string_view type = keyPath.substr(0, keyPath.size() - kOpenCommandKey.size());
    // "text/plain\shell\open\command" leaves "text/plain"; a backslash still in the rest means a
    // deeper key.
    if (type.empty() || type.find('\\') != std::string_view::npos) return std::nullopt;
    return DefaultAppCommand(type);
  }
  if (keyPath.find('\\') == std::string_view::npos) return MimeTypeOfExtension(keyPath);
  return std::nullopt;
}

}  // namespace talve
