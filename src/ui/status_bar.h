// The dialog's status bar: two text parts, docked along the bottom of the
// client area. The parts' right edges are set in pixels.
#pragma once

#include <QFrame>

#include <array>

class QLabel;

namespace talve {

class StatusBar : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kHeight = 20;

  explicit StatusBar(QWidget* parent);

  // Right edges of part 0 and part 1, in pixels from the bar's left edge.
  void SetParts(int rightEdge0, int rightEdge1);
  void SetPartText(int part, const QString& text);
  QString PartText(int part) const;
  QRect PartRect(int part) const;  // in the bar's coordinates

  // Docks the bar along the bottom of its parent at full width.
  void Dock();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlaceParts();

  std::array<QLabel*, 2> parts_{};
  std::array<int, 2> edges_{0, 0};
};

}  // namespace talve
