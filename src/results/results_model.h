// The lines of the results list: code-page bytes with their hits, kept
// in a ResultsStore and appended in batches so that a long search stays
// smooth in the view. The view asks for the text of the rows it paints only.
#pragma once

#include <QAbstractListModel>
#include <QTimer>

#include <string>
#include <string_view>
#include <vector>

#include "item_roles.h"
#include "results_store.h"
#include "search_state.h"

namespace talve {

// One line with its hit, for handing a few lines over at once.
struct ResultsRow {
  std::string text;  // code-page bytes as the printer formatted them
  Hit hit;
};

class ResultsModel : public QAbstractListModel {
  Q_OBJECT

 public:
  // Item data roles: the hit's file index and line number (qulonglong), the
  // original bytes (QByteArray) and the match's place in the shown text.
  static constexpr int kFileRole = kItemDataRole;
  static constexpr int kLineRole = kItemLineRole;
  static constexpr int kBytesRole = kItemBytesRole;
  static constexpr int kMarkRole = kItemMarkRole;

  explicit ResultsModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // The list's type-ahead (an ASCII start of line, any letter case) compares
  // the stored bytes, without making a text of each line it passes.
  QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits = 1,
                        Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith |
                                                              Qt::MatchWrap)) const override;

  // Appends the lines at the end in one insertion, keeping their order;
  // `lines` is left empty.
  void Append(ResultsStore&& lines);
  void Append(const std::vector<ResultsRow>& rows);
  // Empties the list at once; the lines' memory goes back in steps between
  // events.
  void Clear();
  void RemoveRow(int row);

  int Count() const { return static_cast<int>(store_.Count()); }
  // The hit of `row`; an empty one outside the list.
  Hit HitAt(int row) const;
  // The bytes of `row`; empty outside the list.
  std::string Bytes(int row) const;
  // Every line in list order, for walks over all of them.
  const ResultsStore& Lines() const { return store_; }

 private:
  bool InList(int row) const { return row >= 0 && row < Count(); }
  void ReleaseStep();

  ResultsStore store_;
  std::vector<ResultsStore> cleared_;  // no longer listed, their memory going back
  QTimer releaseTimer_;
};

}  // namespace talve
