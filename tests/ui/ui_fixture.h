// What the dialog tests share: a throw-away HOME and settings folder per
// test, a fixture tree as the current folder, answered message boxes.
#pragma once

#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "message_box.h"
#include "regex_binding.h"
#include "search_dialog.h"
#include "search_state.h"
#include "support/temp_tree.h"

namespace talve::test {

// The record every dialog of a test program searches into, as the program's
// one dialog has one of its own.
SearchState& TheSearchState();

class DialogFixture {
 public:
  DialogFixture();
  ~DialogFixture();

  // A fresh dialog, initialised and shown. Without the library, the binding
  // is pointed at a name that does not exist.
  SearchDialog& Open(bool withRegex = true);
  // Destroys the dialog (as the program does after the modal run).
  void Drop();
  SearchDialog& Dialog() { return *dialog_; }
  DialogPort& Port();

  const TempTree& Tree() const { return tree_; }
  std::string ConfigFolder() const { return config_.path().toStdString(); }

  // Runs on each new dialog before its initialisation, when set.
  std::function<void(SearchDialog&)> beforeInit;
  // Message boxes seen so far; `onMessage` runs as each is shown.
  std::vector<MessageRequest> messages;
  std::function<void(const MessageRequest&)> onMessage;
  // Ids of the string-table texts among the messages, in order.
  std::vector<int> MessageIds() const;

  // Types into the search box, presses Search and waits for the job's end.
  void Search(const std::string& text);
  void WaitForJob();
  void Click(int id);
  QString StatusText(int part);

 private:
  QTemporaryDir home_;
  QTemporaryDir config_;
  TempTree tree_;
  std::unique_ptr<ScopedChdir> chdir_;
  std::unique_ptr<RegexBinding> regex_;
  std::unique_ptr<SearchDialog> dialog_;
};

// Sets up the process (locale, code page, font substitutes) and runs `test`.
int RunDialogTests(int argc, char** argv, QObject& test);

// UTF-8 literal as code-page bytes.
std::string Bytes(const char* utf8);

}  // namespace talve::test
