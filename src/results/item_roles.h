// The item data roles of the dialog's lists and combo boxes, the results list
// among them: every entry keeps its item data and its original bytes, so that
// a text that does not convert still round-trips exactly.
#pragma once

#include <Qt>

namespace talve {

// The entry's item data: its hit's file index on a results line (qulonglong),
// the drive number or folder flag elsewhere (qlonglong).
inline constexpr int kItemDataRole = Qt::UserRole;
// The entry's text as code-page bytes (QByteArray).
inline constexpr int kItemBytesRole = Qt::UserRole + 1;
// A results line's hit's line number (qulonglong).
inline constexpr int kItemLineRole = Qt::UserRole + 2;
// Where a results line's match lies in its shown text (Qt::DisplayRole), in
// UTF-16 positions: QPoint(start, length). None for a line without a mark.
inline constexpr int kItemMarkRole = Qt::UserRole + 3;

}  // namespace talve
