// The dialog's status bar: two text parts, docked along the bottom of the
// client area. The parts' right edges are set in pixels; part 1 grows to the
// left, as far as the bar reaches, when its text needs more than that, and
// part 0 takes the rest. A text wider than its part is drawn with its middle
// left out, so that both ends (a path's start and a hit's line number) stay
// in view; the part keeps the whole text.
#pragma once

#include <QFrame>

#include <array>
#include <string>

class QLabel;

namespace talve {

class StatusBar : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kHeight = 20;

  explicit StatusBar(QWidget* parent);

  // Right edges of part 0 and part 1, in pixels from the bar's left edge;
  // part 0's moves left while part 1's text needs the room.
  void SetParts(int rightEdge0, int rightEdge1);
  void SetPartText(int part, const QString& text);
  // The same from code-page bytes, which the part keeps as they are.
  void SetPartBytes(int part, const std::string& bytes);
  QString PartText(int part) const;              // the whole text
  const std::string& PartBytes(int part) const;  // the whole text in the code page
  QString ShownText(int part) const;             // as drawn, possibly shortened
  QRect PartRect(int part) const;                // in the bar's coordinates

  // Docks the bar along the bottom of its parent at full width.
  void Dock();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Part {
    QLabel* label = nullptr;
    QString text;
    std::string bytes;
  };

  void PlaceParts();
  void ShowPart(Part& part);
  // Pixels a part needs to show its whole text: the text, indent and frame.
  int NeededWidth(const Part& part) const;

  std::array<Part, 2> parts_{};
  std::array<int, 2> edges_{0, 0};
};

}  // namespace talve
