// Tests of the compiled-in file-type icons and the tray icon.
#include <QtTest>

#include <QImage>
#include <QPixmap>

#include "ui/icons.h"

using namespace qitong::ui;

class IconsTest : public QObject {
  Q_OBJECT

 private slots:
  void allFileTypeIconsAreSixtyPixelsOnWhite() {
    for (int index = 0; index < kFileTypeIconCount; ++index) {
      const QImage image = FileTypePixmap(index).toImage();
      QVERIFY2(!image.isNull(), qPrintable(QStringLiteral("icon %1 missing").arg(index)));
      QCOMPARE(image.size(), QSize(60, 60));
      for (const QPoint corner : {QPoint(0, 0), QPoint(59, 0), QPoint(0, 59), QPoint(59, 59)}) {
        QCOMPARE(image.pixelColor(corner), QColor(Qt::white));
      }
      QVERIFY(!FileTypeIcon(index).isNull());
    }
  }

  void fileTypeIconsDifferFromEachOther() {
    QList<QImage> images;
    for (int index = 0; index < kFileTypeIconCount; ++index) {
      images.append(FileTypePixmap(index).toImage().convertToFormat(QImage::Format_RGB32));
    }
    for (int a = 0; a < images.size(); ++a) {
      for (int b = a + 1; b < images.size(); ++b) {
        QVERIFY2(images[a] != images[b], qPrintable(QStringLiteral("%1 == %2").arg(a).arg(b)));
      }
    }
  }

  void indexOutsideTheTableShowsTheGenericFileIcon() {
    const QImage generic = FileTypePixmap(kGenericFileIcon).toImage();
    for (int index : {-1, kFileTypeIconCount, 1000}) {
      QCOMPARE(FileTypePixmap(index).toImage(), generic);
    }
  }

  void trayIconIsSixteenPixelsWithTransparency() {
    const QImage image = TrayIcon(false).pixmap(16).toImage();
    QCOMPARE(image.size(), QSize(16, 16));
    QVERIFY(image.hasAlphaChannel());
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(image.pixelColor(8, 9).alpha(), 255);
    QVERIFY(!TrayIcon(false).isNull());
  }

  // HiDPI panels and windows get pictures drawn at their size, not scaled ones; the tray icon for
  // a dark panel has a white rim, the one for a light panel a dark rim.
  void appAndTrayIconsHaveAPictureForEverySize() {
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
      QVERIFY(AppIcon().availableSizes().contains(QSize(size, size)));
    }
    for (const bool dark : {false, true}) {
      const QIcon icon = TrayIcon(dark);
      for (const int size : {16, 22, 24, 32, 44, 48, 64}) {
        QVERIFY(icon.availableSizes().contains(QSize(size, size)));
      }
      // The rim at the left edge of the cloud, halfway down the 64-pixel picture.
      const QImage image = icon.pixmap(QSize(64, 64)).toImage();
      QColor rim;
      for (int x = 0; x < 32 && !rim.isValid(); ++x) {
        if (image.pixelColor(x, 40).alpha() == 255) rim = image.pixelColor(x + 1, 40);
      }
      QVERIFY(rim.isValid());
      QCOMPARE(rim.lightness() > 200, dark);
    }
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(30, 30, 30));
    QVERIFY(IsDarkPalette(palette));
    palette.setColor(QPalette::Window, QColor(239, 239, 239));
    QVERIFY(!IsDarkPalette(palette));
  }
};

QTEST_MAIN(IconsTest)
#include "icons_test.moc"
