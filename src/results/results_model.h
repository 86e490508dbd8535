// The lines of the results list: code-page bytes with their ResultTag,
// appended in batches so that a long search stays smooth in the view.
#pragma once

#include <QAbstractListModel>

#include <string>
#include <vector>

#include "core/search_state.h"

namespace talve {

struct ResultsRow {
  std::string text;  // code-page bytes as the printer formatted them
  ResultTag tag = 0;
};

class ResultsModel : public QAbstractListModel {
  Q_OBJECT

 public:
  // Item data roles: the tag (qulonglong) and the original bytes (QByteArray).
  static constexpr int kTagRole = Qt::UserRole;
  static constexpr int kBytesRole = Qt::UserRole + 1;

  explicit ResultsModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // Appends `rows` at the end in one insertion, keeping their order.
  void Append(std::vector<ResultsRow> rows);
  void Clear();
  void RemoveRow(int row);

  int Count() const { return static_cast<int>(rows_.size()); }
  // The tag of `row`; 0 outside the list.
  ResultTag Tag(int row) const;
  // The bytes of `row`; empty outside the list.
  const std::string& Bytes(int row) const;

 private:
  std::vector<ResultsRow> rows_;
};

}  // namespace talve
