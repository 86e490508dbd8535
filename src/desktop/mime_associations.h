// File-type associations from the desktop's MIME and default-application
// databases (GIO, following XDG_DATA_HOME, XDG_DATA_DIRS and the mimeapps.list
// files), answered in the form of the classes root's keys: the key of an
// extension has the MIME type as its class name, and
// "<type>\shell\open\command" has the default application's command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talve {

// The default value of the classes-root key `keyPath` (".ext" or
// "<type>\shell\open\command", key names in any letter case); nothing when the
// desktop has no such key: an extension whose type the MIME database does not
// know, a type without a default application, any other key.
std::optional<std::string> DesktopClassesValue(std::string_view keyPath);

// The MIME type the database gives a file name ending in `extension` (".txt");
// nothing for an empty or unknown extension or one holding "/".
std::optional<std::string> MimeTypeOfExtension(std::string_view extension);

// The MIME type of the file at `path`, from its name and, where the name does
// not decide, its first bytes; nothing when unknown.
std::optional<std::string> MimeTypeOfFile(const std::string& path);

// The class name the desktop gives the extension key of the file at `path`,
// `extension` being the path from its last "." on: the extension's MIME type
// where the database knows it, else, for a name without a telling extension
// (none, a dot in a folder's name only, an unknown one), the file's own type
// as MimeTypeOfFile gives it; nothing when that is unknown too.
std::optional<std::string> DesktopClassOfFile(const std::string& path, std::string_view extension);

// The command line of the default application for `mimeType`, in the classes
// root's form (see DesktopCommandLine); nothing without a default application.
std::optional<std::string> DefaultAppCommand(std::string_view mimeType);

// A desktop entry's Exec value as a command line for SplitCommandLine: its
// words (desktop-entry quoting undone), with the first of the field codes %f,
// %F, %u and %U written as %1, the other field codes dropped (a word that held
// nothing else goes with them) and %% as a single %. Words with a space are
// put in double quotes. Nothing when the value cannot be parsed.
std::optional<std::string> DesktopCommandLine(std::string_view exec);

}  // namespace talve
