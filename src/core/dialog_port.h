// The jobs' and the request's view of the main dialog. The Qt dialog carries
// every call out on the user-interface thread (blocking the calling worker);
// the batch front end and the tests implement it in memory.
// All texts are code-page bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/control_ids.h"
#include "core/search_state.h"
#include "core/walk_sink.h"

namespace talve {

enum class MessageIcon { None, Warning, Information, Stop };
enum class MessageButtons { Ok, OkCancel, YesNo };  // YesNo has No as default
enum class MessageAnswer { Ok, Cancel, Yes, No };

// Boxes, lists and check states: what the settings store and the request use.
class DialogControls {
 public:
  virtual ~DialogControls() = default;

  virtual int CheckState(int id) = 0;  // raw state; test with IsChecked()
  virtual void SetCheckState(int id, int state) = 0;
  virtual void EnableControl(int id, bool enabled) = 0;
  virtual bool IsControlEnabled(int id) = 0;

  // Window text of a box; for a drop-down list, its selected entry's text.
  virtual std::string Text(int id) = 0;
  virtual void SetText(int id, const std::string& text) = 0;

  // Entries of a combo box or list box, each with its item data.
  virtual int ListCount(int id) = 0;
  virtual std::string ListText(int id, int index) = 0;
  virtual std::int64_t ListData(int id, int index) = 0;
  virtual void SetListData(int id, int index, std::int64_t data) = 0;
  virtual void InsertListEntry(int id, int index, const std::string& text,
                               std::int64_t data) = 0;  // index -1 appends
  virtual void DeleteListEntry(int id, int index) = 0;
  // Index of the entry equal to `text`, ASCII letter case ignored; -1 if none.
  virtual int FindListEntryExact(int id, const std::string& text) = 0;
  virtual int SelectedListIndex(int id) = 0;  // -1 when none
  virtual void SelectListEntry(int id, int index) = 0;
};

// The status bar's parts: progress, outcomes and hints on the left; the
// counts or the running job on the right.
enum StatusPart : int { kStatusProgress = 0, kStatusCounts = 1 };

class DialogPort : public DialogControls {
 public:
  // Status bar: part 0 on the left, part 1 on the right.
  virtual void SetStatusText(int part, const std::string& text) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  virtual void SetFocus(int id) = 0;
  virtual void Repaint() = 0;

  // A message box; blocks the calling thread until it is answered. An empty
  // caption means the application's own; `details`, when not empty, is the
  // box's folded-away details part.
  virtual MessageAnswer ShowMessage(const std::string& text, const std::string& caption,
                                    MessageIcon icon, MessageButtons buttons, bool systemModal,
                                    const std::string& details = {}) = 0;

  // The busy (false) and idle (true) state of the controls.
  virtual void EnableInputs(bool idle) = 0;

  // Results list.
  virtual void ClearResults() = 0;
  virtual WalkSink& ResultsSink() = 0;  // the walk appends through this
  virtual void FlushResults() = 0;      // every line handed over is in the list
  virtual int ResultCount() = 0;
  virtual ResultTag ResultTagAt(int index) = 0;
  virtual void SelectResult(int index) = 0;

  // Starts a job's body on a worker thread and returns at once (the batch
  // front end may run it to its end before returning).
  virtual void StartWorker(std::function<void()> body) = 0;
  // The close request (the dialog's normal closing steps).
  virtual void RequestClose() = 0;
  // Ends the program at once without saving anything.
  virtual void AbortProgram() = 0;
};

}  // namespace talve
