#include "desktop_programs.h"

#include <gio/gio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "codepage.h"
#include "mime_associations.h"

namespace talve {
namespace {

constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
constexpr int kBusTimeoutMs = 2000;

enum class DesktopProgram { None, Explorer, TextEditor, DefaultApplication };

DesktopProgram DesktopProgramOf(std::string name) {
  LowerAscii(name);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0)
    name.resize(name.size() - 4);
  if (name == "explorer") return DesktopProgram::Explorer;
  if (name == "notepad") return DesktopProgram::TextEditor;
  if (name == "write") return DesktopProgram::DefaultApplication;
  return DesktopProgram::None;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view head) {
  if (text.size() < head.size()) return false;
  std::string start(text.substr(0, head.size()));
  LowerAscii(start);
  return start == head;
}

// The programs' own parsing takes the rest of the line as one name, so a path
// with spaces reaches them whole even where the template did not quote it.
std::string ArgumentsAsOneText(const CommandWords& words) {
  std::string text;
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (i > 1) text += ' ';
    text += words[i];
  }
  return text;
}

bool StartAppCommand(const std::string& commandLine, const std::string& file) {
  CommandWords words = SplitCommandLine(commandLine);
  if (file.empty()) {
    words.erase(std::remove(words.begin(), words.end(), "%1"), words.end());
  } else {
    FillPlaceholder(words, "%1", file);
  }
  return StartDetached(words);
}

bool OpenInTextEditor(const std::string& file) {
  std::optional<std::string> command = DefaultAppCommand("text/plain");
  return command && StartAppCommand(*command, file);
}

bool OpenWithDefaultApplication(const std::string& file) {
  if (file.empty()) return false;
  std::optional<std::string> type = MimeTypeOfFile(file);
  std::optional<std::string> command = type ? DefaultAppCommand(*type) : std::nullopt;
  return command && StartAppCommand(*command, file);
}

// Never lets GIO start a bus of its own: only a session bus that is there.
bool SessionBusPresent() {
  const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat st;
  return stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

GVariant* CallBus(GDBusConnection* bus, const char* method, GVariant* arguments,
                  const char* replyType) {
  return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", method, arguments,
                                     G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE,
                                     kBusTimeoutMs, nullptr, nullptr);
}

// Running now, or started by the bus on demand.
bool FileManagerOnBus(GDBusConnection* bus) {
  bool found = false;
  if (GVariant* reply =
          CallBus(bus, "NameHasOwner", g_variant_new("(s)", kFileManagerName), "(b)")) {
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    found = owned;
    g_variant_unref(reply);
  }
  if (found) return true;
  if (GVariant* reply = CallBus(bus, "ListActivatableNames", nullptr, "(as)")) {
    GVariantIter* names = nullptr;
    const gchar* name = nullptr;
    g_variant_get(reply, "(as)", &names);
    while (!found && g_variant_iter_next(names, "&s", &name))
      found = g_strcmp0(name, kFileManagerName) == 0;
    g_variant_iter_free(names);
    g_variant_unref(reply);
  }
  return found;
}

bool ShowItemInFileManager(const std::string& item) {
  if (!SessionBusPresent()) return false;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  // The shared connection would otherwise end the program when the bus goes.
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  bool sent = false;
  if (FileManagerOnBus(bus)) {
    GFile* file = g_file_new_for_path(item.c_str());
    gchar* uri = g_file_get_uri(file);
    const gchar* uris[] = {uri, nullptr};
    // No reply is awaited: a file manager being started may take its time.
    g_dbus_connection_call(bus, kFileManagerName, kFileManagerPath, kFileManagerName, "ShowItems",
                           g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           nullptr, nullptr, nullptr);
    sent = g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_free(uri);
    g_object_unref(file);
  }
  g_object_unref(bus);
  return sent;
}

std::string FolderOf(const std::string& item) {
  const std::size_t slash = item.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : item.substr(0, slash);
}

bool StartExplorer(const CommandWords& words) {
  const ExplorerRequest request = ParseExplorerArguments(ArgumentsAsOneText(words));
  if (request.select && !request.object.empty()) {
    return ShowItemInFileManager(request.object) ||
           StartDetached({"xdg-open", FolderOf(request.object)});
  }
  return StartDetached({"xdg-open", request.object.empty() ? "." : request.object});
}

}  // namespace

ExplorerRequest ParseExplorerArguments(std::string_view tail) {
  std::string_view rest = tail;
  while (true) {
    if (StartsWithIgnoringCase(rest, "/e,") || StartsWithIgnoringCase(rest, "/n,")) {
      rest.remove_prefix(3);
    } else if (StartsWithIgnoringCase(rest, "/select,")) {
      return {std::string(rest.substr(8)), true};
    } else if (StartsWithIgnoringCase(rest, "/root,")) {
      rest.remove_prefix(6);
      const std::size_t comma = rest.find(',');
      if (comma == std::string_view::npos || comma + 1 == rest.size()) {
        return {std::string(rest.substr(0, comma)), false};
      }
      rest.remove_prefix(comma + 1);
    } else {
      break;
    }
  }
  if (rest.size() == 2 &&
      (StartsWithIgnoringCase(rest, "/e") || StartsWithIgnoringCase(rest, "/n"))) {
    rest = {};
  }
  return {std::string(rest), false};
}

bool StartProgram(const CommandWords& words) {
  if (words.empty()) return false;
  switch (DesktopProgramOf(words.front())) {
    case DesktopProgram::Explorer:
      return StartExplorer(words);
    case DesktopProgram::TextEditor:
      return OpenInTextEditor(ArgumentsAsOneText(words));
    case DesktopProgram::DefaultApplication:
      return OpenWithDefaultApplication(ArgumentsAsOneText(words));
    case DesktopProgram::None:
      break;
  }
  return StartDetached(words);
}

}  // namespace talve
