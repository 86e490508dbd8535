// The requests' view of the main dialog. The Qt dialog carries every call out
// on the user-interface thread (blocking a calling worker); the headless front
// and the tests implement it in memory. All texts are code-page bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "control_ids.h"
#include "hit.h"
#include "job_view.h"
#include "search_state.h"

namespace talve {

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

  // Entries of a combo box or list box, each with its item data (the results
  // list's entries have none: their hits are asked for below).
  virtual int ListCount(int id) = 0;
  virtual std::string ListText(int id, int index) = 0;
  virtual std::int64_t ListData(int id, int index) = 0;
  virtual void SetListData(int id, int index, std::int64_t data) = 0;
  virtual void InsertListEntry(int id, int index, const std::string& text,
                               std::int64_t data) = 0;  // index -1 appends
  virtual void DeleteListEntry(int id, int index) = 0;
  // Index of the entry equal to `text`, ASCII letter case ignored; -1 if none.
  virtual int FindListEntryIgnoringCase(int id, const std::string& text) = 0;
  virtual int SelectedListIndex(int id) = 0;  // -1 when none
  virtual void SelectListEntry(int id, int index) = 0;
  virtual void SetFocus(int id) = 0;
};

// The dialog as the two requests see it, on the user-interface thread: the
// boxes, everything a job reports to, and the start of the worker.
class DialogPort : public DialogControls, public JobView {
 public:
  virtual void Repaint() = 0;
  void FocusSearchString() override { SetFocus(kIdSearchString); }

  // Results list.
  virtual void ClearResults() = 0;
  // The hit a line shows: every line's in list order, or line `index`'s (none
  // outside the list).
  virtual std::vector<Hit> ResultHits() = 0;
  virtual std::optional<Hit> ResultHit(int index) = 0;

  // Starts a job's body on a worker thread and returns at once (a front
  // without a window may run it to its end before returning).
  virtual void StartWorker(std::function<void()> body) = 0;
};

}  // namespace talve
