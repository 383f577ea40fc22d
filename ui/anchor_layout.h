// AnchorLayout: keeps every control of a window at the place it was designed at, and lets each
// follow the edges of the window it is anchored to when the window grows.
#pragma once

#include <QFlags>
#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>

namespace qitong::ui {

// The edges a control keeps its distance to. Per direction: anchored to the first edge only, the
// control stays; to the second only, it moves with that edge; to both, it stretches; to
// neither, it keeps its distance from the middle.
enum class Anchor {
  kLeft = 0x1,
  kTop = 0x2,
  kRight = 0x4,
  kBottom = 0x8,
};
Q_DECLARE_FLAGS(Anchors, Anchor)
Q_DECLARE_OPERATORS_FOR_FLAGS(Anchors)

inline constexpr Anchors kTopLeft = Anchors(Anchor::kLeft) | Anchor::kTop;
inline constexpr Anchors kTopWide = kTopLeft | Anchor::kRight;
inline constexpr Anchors kAllEdges = kTopWide | Anchor::kBottom;
inline constexpr Anchors kBottomLeft = Anchors(Anchor::kLeft) | Anchor::kBottom;
inline constexpr Anchors kBottomRight = Anchors(Anchor::kRight) | Anchor::kBottom;
inline constexpr Anchors kCentred = Anchors();

// The layout of a window whose controls have places in pixels within a client area of the
// designed size. At the designed size every control stands exactly at its place; a window
// larger by (dx, dy) moves and stretches the controls as their anchors say. The window's
// minimum size is the designed size (the layout sets no constraint of its own: the window's
// minimum and maximum sizes are the owner's to set). Hidden controls are placed as well, so
// that they stand right when shown. GUI thread only.
class AnchorLayout : public QLayout {
 public:
  AnchorLayout(QWidget* window, QSize designSize);
  ~AnchorLayout() override;

  // Adds `control` (a child of the window) with its present geometry as its designed place.
  void Add(QWidget* control, Anchors anchors);
  // A new designed place for a control already added; placed again at once.
  void SetPlace(QWidget* control, const QRect& place);
  // A new designed size (a window that shows fewer controls in some state); the controls are
  // placed again at once.
  void SetDesignSize(QSize size);

  // QLayout.
  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  struct Entry {
    QLayoutItem* item;
    QRect place;
    Anchors anchors;
  };

  // Where `place` stands, anchored by `anchors`, in a client area of `size` designed at
  // `design`.
  static QRect PlaceIn(const QRect& place, Anchors anchors, QSize design, QSize size);
  void PlaceAll();

  QList<Entry> entries_;
  QSize designSize_;
};

}  // namespace qitong::ui
