// What a running job shows the user and asks of the main dialog: the status
// bar, the title, message boxes, the results list and the controls' busy
// state. The Qt dialog carries every call out on the user-interface thread,
// blocking the calling worker; the headless front and the tests carry them
// out in memory. All texts are code-page bytes.
#pragma once

#include <string>

#include "result_line_sink.h"

namespace talve {

enum class MessageIcon { None, Warning, Information, Stop };
enum class MessageButtons { Ok, OkCancel, YesNo };  // YesNo has No as default
enum class MessageAnswer { Ok, Cancel, Yes, No };

// The status bar's parts: progress, outcomes and hints on the left; the
// counts or the running job on the right.
enum StatusPart : int { kStatusProgress = 0, kStatusCounts = 1 };

class JobView {
 public:
  virtual ~JobView() = default;

  virtual void SetStatusText(StatusPart part, const std::string& text) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  // A message box; blocks the calling thread until it is answered. An empty
  // caption means the application's own; `details`, when not empty, is the
  // box's folded-away details part.
  virtual MessageAnswer ShowMessage(const std::string& text, const std::string& caption,
                                    MessageIcon icon, MessageButtons buttons, bool systemModal,
                                    const std::string& details = {}) = 0;

  // The busy (false) and idle (true) state of the controls.
  virtual void EnableInputs(bool idle) = 0;
  // The Replace button and the backup box, which the jobs set themselves
  // besides the busy state.
  virtual void EnableReplace(bool enabled) = 0;
  virtual void EnableBackup(bool enabled) = 0;
  // Where the user types next once a job has ended: the search string.
  virtual void FocusSearchString() = 0;
  // Whether the box "message at the end" is checked now:
  // the jobs ask when they end, so a change during the job counts.
  virtual bool MessageAtEndChecked() = 0;

  // Results list.
  virtual ResultLineSink& ResultsSink() = 0;  // the walk appends through this
  virtual void FlushResults() = 0;            // every line handed over is in the list
  // Moves the selection to results line `index`; for progress, so a view may
  // show only the newest of quick successive moves, as long as the last one
  // reaches the list before any later call does.
  virtual void SelectResult(int index) = 0;

  // Lists the current folder into the folder list again, so that files a job
  // made there (backups) are shown.
  virtual void RefreshFolderList() = 0;

  // The close request (the dialog's normal closing steps).
  virtual void RequestClose() = 0;
};

}  // namespace talve
