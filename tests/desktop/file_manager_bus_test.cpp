// explorer's "/select," over the session bus: on a bus of the test's own a
// stand-in file manager owns org.freedesktop.FileManager1 and records the
// items it is asked to show.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "desktop_programs.h"
#include "support/recording_program.h"
#include "support/temp_tree.h"

extern char** environ;

namespace talve {
namespace {

constexpr const char* kBusDaemon = "/usr/bin/dbus-daemon";
constexpr const char* kInterface =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' "
    "direction='in'/></method>"
    "</interface></node>";

// A dbus-daemon on a socket in a temporary folder, ended with the test.
class PrivateBus {
 public:
  explicit PrivateBus(const test::TempTree& tree) : address_("unix:path=" + tree.Path("bus")) {
    const std::string addressOption = "--address=" + address_;
    const char* argv[] = {"dbus-daemon", "--session",           "--nofork",
                          "--nopidfile", addressOption.c_str(), nullptr};
    if (posix_spawn(&pid_, kBusDaemon, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      pid_ = -1;
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (access(tree.Path("bus").c_str(), F_OK) != 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~PrivateBus() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& Address() const { return address_; }

 private:
  std::string address_;
  pid_t pid_ = -1;
};

// Owns the file manager's name on the bus and keeps the items it is shown.
class StandInFileManager {
 public:
  explicit StandInFileManager(const std::string& address) {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!connection_) return;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable = {&StandInFileManager::OnCall, nullptr, nullptr, {}};
    g_dbus_connection_register_object(connection_, "/org/freedesktop/FileManager1",
                                      node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
    owned_ = reply != nullptr;
  }
  ~StandInFileManager() {
    if (connection_) g_object_unref(connection_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  bool Ready() const { return owned_; }

  // The items of the first ShowItems call, waiting up to 10 s for it.
  std::vector<std::string> WaitForItems() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!called_ && std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(context_, FALSE);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return items_;
  }

 private:
  static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                     const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer self) {
    auto* manager = static_cast<StandInFileManager*>(self);
    if (g_strcmp0(method, "ShowItems") == 0) {
      GVariantIter* uris = nullptr;
      const gchar* startup = nullptr;
      const gchar* uri = nullptr;
      g_variant_get(parameters, "(as&s)", &uris, &startup);
      while (g_variant_iter_next(uris, "&s", &uri)) manager->items_.emplace_back(uri);
      g_variant_iter_free(uris);
      manager->called_ = true;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  GMainContext* context_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  bool owned_ = false;
  bool called_ = false;
  std::vector<std::string> items_;
};

TEST(FileManagerBusTest, SelectShowsTheItemInTheFileManager) {
  if (access(kBusDaemon, X_OK) != 0) GTEST_SKIP() << "no dbus-daemon on this machine";
  test::TempTree tree;
  test::RecordingProgram opener(tree, "bin", "xdg-open");
  setenv("PATH", opener.Folder().c_str(), 1);  // no xdg-open of the machine's
  PrivateBus bus(tree);
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
  StandInFileManager manager(bus.Address());
  ASSERT_TRUE(manager.Ready());

  ASSERT_TRUE(StartProgram({"explorer", "/e,/select,/src/sub folder/main.c"}));
  EXPECT_EQ(manager.WaitForItems(), std::vector<std::string>{"file:///src/sub%20folder/main.c"});
  EXPECT_FALSE(opener.Recorded(std::chrono::milliseconds(300)));
}

}  // namespace
}  // namespace talve
