// StatusParts: a status bar of four parts side by side, each a text with its own tooltip and a
// width of its own (the download page's 状态条_下载信息).
#pragma once

#include <QFrame>
#include <QString>

#include <array>

class QLabel;

namespace qitong::ui {

class StatusParts : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kPartCount = 4;

  explicit StatusParts(QWidget* parent = nullptr);

  // Texts and tooltips of the parts; an index outside 0..3 changes nothing and reads as empty.
  void SetPartText(int part, const QString& text);
  QString PartText(int part) const;
  void SetPartTip(int part, const QString& tip);
  QString PartTip(int part) const;

  // Widths of the four parts from the left; a negative width counts as 0. The last part also
  // takes whatever room is left.
  void SetPartWidths(const std::array<int, kPartCount>& widths);
  int PartWidth(int part) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlaceParts();

  std::array<QLabel*, kPartCount> parts_{};
  std::array<int, kPartCount> widths_{};
};

}  // namespace qitong::ui
