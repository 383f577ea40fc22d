// Qt's own windows speak Chinese, whatever locale the process was started under.
#include <QtTest>

#include <QDate>
#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>

#include "ui/qt_texts.h"

class QtTextsTest : public QObject {
  Q_OBJECT

 private slots:
  void qtsButtonsSizesAndDatesReadInChinese() {
    QVERIFY(qitong::ui::InstallQtChineseTexts(this));
    // A default QLocale follows the process locale unless the program sets another, so Chinese
    // here, under the C locale set in main, must come from the install call.
    QCOMPARE(QLocale().language(), QLocale::Chinese);
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    // Zero bytes forces the plain unit word, which is the part that needs translating.
    const QString size = QLocale().formattedDataSize(0);
    QVERIFY2(!size.contains(QStringLiteral("bytes")), qPrintable(size));
    const QString date = QLocale().toString(QDate(2027, 1, 3), QLocale::LongFormat);
    QVERIFY2(date.contains(QStringLiteral("2027年")), qPrintable(date));
  }
};

// The variables are set before QApplication is constructed, because Qt reads the locale and the
// platform plugin's name at start-up.
int main(int argc, char** argv) {
  // The locale of a session that sets none.
  qputenv("LANG", "C.UTF-8");
  qputenv("LC_ALL", "C.UTF-8");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QtTextsTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "qt_texts_test.moc"
