// Tests of the QString <-> code-page-936 conversions of the GUI.
#include <QtTest>

#include <string>

#include "ui/text_codec.h"

using qitong::ui::FromQString;
using qitong::ui::ToQString;

// Holds ToQString and FromQString to fixed byte strings: a table of pairs is checked in both
// directions by one test, and two further tests pin the lossy cases, where a "?" takes the place
// of what cannot be converted. A row therefore belongs in the table only if its bytes survive the
// round trip unchanged.
class TextCodecTest : public QObject {
  Q_OBJECT

 private slots:
  void convertsBothWays_data() {
    QTest::addColumn<QByteArray>("gbk");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("ascii") << QByteArray("task=5&pg=1") << QStringLiteral("task=5&pg=1");
    QTest::newRow("chinese") << QByteArray("\xD6\xD0\xCE\xC4") << QStringLiteral("中文");
    QTest::newRow("mixed") << QByteArray("\xC6\xDC\xCD\xA9\xD4\xC6\xC5\xCC v2.4")
                           << QStringLiteral("栖桐云盘 v2.4");
    // a trail byte 0x5C ("\\") must not be split off
    QTest::newRow("trail byte is backslash") << QByteArray("\x95\x5C") << QStringLiteral("昞");
    // The literal is split before "a" because a hex escape takes as many hex digits as follow:
    // "\xBAa" would be read as one oversized escape.
    QTest::newRow("full-width colon and CRLF") << QByteArray(
                                                      "\xD3\xC3\xBB\xA7\xA3\xBA"
                                                      "a\r\nb")
                                               << QStringLiteral("用户：a\r\nb");
    QTest::newRow("euro sign is 0x80") << QByteArray("\x80") << QStringLiteral("€");
    // characters code page 936 lacks keep their GB18030 four-byte forms
    QTest::newRow("emoji") << QByteArray("a\x94\x39\xFC\x36" "b") << QStringLiteral("a😀b");
    QTest::newRow("hangul") << QByteArray("\x82\x37\xCF\x35") << QStringLiteral("가");
    QTest::newRow("byte-order mark") << QByteArray("\x84\x31\x95\x33" "x")
                                     << QStringLiteral("\uFEFFx");
    // This character lies outside the 16-bit range, so the QString holds it as two surrogates that
    // must become one four-byte sequence.
    QTest::newRow("extension B") << QByteArray("\x95\x32\x82\x36") << QStringLiteral("𠀀");
  }

  void convertsBothWays() {
    QFETCH(QByteArray, gbk);
    QFETCH(QString, text);
    // The explicit size takes the length from the QByteArray instead of searching for a
    // terminating zero.
    const std::string bytes(gbk.constData(), static_cast<size_t>(gbk.size()));
    QCOMPARE(ToQString(bytes), text);
    QCOMPARE(QByteArray::fromStdString(FromQString(text)), gbk);
    QCOMPARE(QByteArray::fromStdString(FromQString(ToQString(bytes))), gbk);
  }

  void unpairedSurrogatesBecomeQuestionMarks() {
    // Only the lone high surrogate is replaced; the "z" after it must not be swallowed as its
    // missing second half.
    QCOMPARE(FromQString(QString(QChar(0xD800)) + QStringLiteral("z")), std::string("?z"));
  }

  void invalidCodePage936BytesBecomeQuestionMarks() {
    QCOMPARE(ToQString(std::string("a\xFF")), QStringLiteral("a?"));
    QCOMPARE(ToQString(std::string("\xD6")), QStringLiteral("?"));  // lead byte at the end
  }
};

QTEST_MAIN(TextCodecTest)
#include "text_codec_test.moc"
