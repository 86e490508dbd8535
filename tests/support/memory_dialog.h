// The test double of the main dialog: the headless dialog, which runs the
// request and the jobs in memory, plus a record of everything the jobs asked
// of it, and workers on a thread of their own when a test wants them.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "headless_dialog.h"

namespace talve {

class MemoryDialog : public HeadlessDialog {
 public:
  ~MemoryDialog() override { JoinWorker(); }

  // Run workers on a thread of their own (true) or inline (false, the default).
  bool threadedWorkers = false;
  // Waits for a worker started on a thread.
  void JoinWorker() {
    if (worker_.joinable()) worker_.join();
  }

  // Inspection.
  std::vector<ShownMessage> messages;
  std::vector<int> selections;  // every SelectResult, in order
  std::vector<bool> enableInputsCalls;
  int focus = 0;
  int closeRequests = 0;
  int folderListRefreshes = 0;
  int aborts = 0;  // nothing in the jobs may end the program

  MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                            MessageButtons buttons, bool systemModal,
                            const std::string& details = {}) override {
    {
      std::lock_guard lock(mutex_);
      messages.push_back(ShownMessage{text, caption, icon, buttons, systemModal, details});
    }
    return HeadlessDialog::ShowMessage(text, caption, icon, buttons, systemModal, details);
  }
  void EnableInputs(bool idle) override {
    std::lock_guard lock(mutex_);
    enableInputsCalls.push_back(idle);
    HeadlessDialog::EnableInputs(idle);
  }
  void SetFocus(int id) override {
    std::lock_guard lock(mutex_);
    focus = id;
  }
  void SelectResult(int index) override {
    std::lock_guard lock(mutex_);
    selections.push_back(index);
  }
  void RefreshFolderList() override {
    std::lock_guard lock(mutex_);
    ++folderListRefreshes;
  }
  void RequestClose() override {
    std::lock_guard lock(mutex_);
    ++closeRequests;
  }
  void StartWorker(std::function<void()> body) override {
    JoinWorker();
    if (threadedWorkers) {
      worker_ = std::thread(std::move(body));
    } else {
      body();
    }
  }

  // Removes results line `index` (as the user's Delete key would).
  void DeleteResult(int index) {
    std::lock_guard lock(mutex_);
    if (index >= 0 && index < static_cast<int>(results.size())) {
      results.erase(results.begin() + index);
    }
  }

 private:
  std::thread worker_;
};

}  // namespace talve
