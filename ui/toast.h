// Toast: the balloon tip 气球提示框1 of the main window, a small frameless note that shows a
// text at a screen position and goes away by itself.
#pragma once

#include <QLabel>
#include <QPoint>
#include <QString>
#include <QTimer>

namespace qitong::ui {

class Toast : public QLabel {
  Q_OBJECT
 public:
  // How long a toast stays, in milliseconds.
  static constexpr int kShowMs = 3000;

  explicit Toast(QWidget* parent = nullptr);

  // Shows `text` with its top-left corner at the screen position `topLeft`, replacing any toast
  // still shown, and hides it after kShowMs. GUI thread only.
  void ShowAt(const QPoint& topLeft, const QString& text);

  // The text and place of the last toast (tests and screenshots).
  QString LastText() const { return lastText_; }
  QPoint LastPosition() const { return lastPosition_; }

 signals:
  // Emitted for every toast shown.
  void Shown(const QString& text, const QPoint& topLeft);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QTimer hideTimer_;
  QString lastText_;
  QPoint lastPosition_;
};

}  // namespace qitong::ui
