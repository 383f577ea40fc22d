// Tests of the dialog service: the scripted one windows are tested with, and the Qt one.
#include <QtTest>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <thread>

#include "ui/dialog_service.h"

using namespace qitong::ui;
using Kind = ScriptedDialogService::Kind;

namespace {

// What a message box looked like while it was open.
struct SeenBox {
  // The fields hold copies, so a test can compare them after the box has closed.
  QString title;
  QString text;
  // This default is also what the test of a box without an icon expects. That test compares the
  // title first, which stays empty until a box was recorded.
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
  // This and the next flag start false, so their checks fail if no box was ever seen.
  bool onTop = false;
  bool plainText = false;
};

// Watches for the next visible message box, records it and presses the button whose text
// starts with `press`. Lives until the box was handled.
class BoxCloser : public QObject {
 public:
  // Create the closer before the call that opens the box. That call blocks in the box's own event
  // loop, and the timer started here is what fires inside it, every 5 ms.
  explicit BoxCloser(QString press) : press_(std::move(press)) {
    connect(&timer_, &QTimer::timeout, this, &BoxCloser::Poll);
    timer_.start(5);
  }
  bool handled() const { return handled_; }
  const SeenBox& seen() const { return seen_; }

 private:
  // Runs on the GUI thread, from the event loop of the open box. When no visible box has a
  // matching button it changes nothing on screen, and the timer tries again.
  void Poll() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      // topLevelWidgets() also lists hidden widgets and windows of other types; the cast gives
      // null for those that are not message boxes.
      if (box == nullptr || !box->isVisible()) continue;
      seen_.title = box->windowTitle();
      seen_.text = box->text();
      seen_.icon = box->icon();
      seen_.onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
      seen_.plainText = box->textFormat() == Qt::PlainText;
      for (QAbstractButton* button : box->buttons()) seen_.buttons << button->text();
      for (QAbstractButton* button : box->buttons()) {
        // Comparing only the start also accepts a label that goes on with a shortcut, such as
        // "(&Y)".
        if (button->text().startsWith(press_)) {
          // The timer is stopped and the result set before the click, because click() runs the
          // connected slots at once, before it returns.
          timer_.stop();
          handled_ = true;
          button->click();
          // Leaves both loops at once: the click may have closed or destroyed widgets that the
          // list still points to.
          return;
        }
      }
    }
  }

  QString press_;
  QTimer timer_;
  bool handled_ = false;
  SeenBox seen_;
};

}  // namespace

class DialogServiceTest : public QObject {
  Q_OBJECT

 private slots:
  // Answers are queued up front and the requests then come with their kinds mixed. The two
  // questions are requests 0 and 3, and they still take true and then false.
  void scriptedAnswersAreConsumedInOrderPerKind() {
    ScriptedDialogService dialogs;
    dialogs.AnswerQuestion(true);
    dialogs.AnswerQuestion(false);
    dialogs.AnswerDirectory(QStringLiteral("/tmp/下载"));
    dialogs.AnswerFiles({QStringLiteral("/a/1.txt"), QStringLiteral("/a/2.zip")});
    dialogs.AnswerFiles({});  // the user cancels the second chooser

    QWidget owner;
    QCOMPARE(dialogs.Question(&owner, "删除提示", "是否删除该文件？", MessageIcon::Information),
             true);
    // A message takes no answer from any queue, but it is logged and becomes asked[1].
    dialogs.Information(&owner, "提示", "复制外链成功");
    QCOMPARE(dialogs.ChooseDirectory(nullptr, "请选择保存位置", "/home"),
             QStringLiteral("/tmp/下载"));
    QCOMPARE(dialogs.Question(nullptr, "提示", "还有上传任务未完成，是否终止上传?",
                              MessageIcon::Warning),
             false);
    QCOMPARE(dialogs.ChooseFiles(nullptr, "添加文件", "/a", "所有文件 (*)"),
             QStringList({"/a/1.txt", "/a/2.zip"}));
    // The empty list queued above is a real answer, so this request does not count as unanswered,
    // although the result looks the same as with an empty queue.
    QCOMPARE(dialogs.ChooseFiles(nullptr, "添加文件", "/a", "所有文件 (*)"), QStringList());
    QCOMPARE(dialogs.UnansweredCount(), 0);

    const std::vector<ScriptedDialogService::Request> asked = dialogs.Requests();
    // Two questions, one message, one directory chooser and two file choosers.
    QCOMPARE(asked.size(), size_t{6});
    QCOMPARE(asked[0].kind, Kind::Question);
    QCOMPARE(asked[0].owner, &owner);
    QCOMPARE(asked[0].title, QStringLiteral("删除提示"));
    QCOMPARE(asked[0].text, QStringLiteral("是否删除该文件？"));
    QCOMPARE(asked[0].icon, MessageIcon::Information);
    QCOMPARE(asked[1].kind, Kind::Message);
    QCOMPARE(asked[1].icon, MessageIcon::Information);
    QCOMPARE(asked[1].text, QStringLiteral("复制外链成功"));
    QCOMPARE(asked[2].kind, Kind::ChooseDirectory);
    QCOMPARE(asked[2].title, QStringLiteral("请选择保存位置"));
    QCOMPARE(asked[2].startDir, QStringLiteral("/home"));
    QCOMPARE(asked[3].icon, MessageIcon::Warning);
    QCOMPARE(asked[4].kind, Kind::ChooseFiles);
    QCOMPARE(asked[4].filter, QStringLiteral("所有文件 (*)"));
    QCOMPARE(dialogs.LastRequest().kind, Kind::ChooseFiles);
  }

  void unexpectedRequestsGetTheCautiousAnswerAndAreCounted() {
    ScriptedDialogService dialogs;
    QCOMPARE(dialogs.Question(nullptr, "提示", "?", MessageIcon::Question), false);
    QCOMPARE(dialogs.ChooseDirectory(nullptr, "t", ""), QString());
    QCOMPARE(dialogs.ChooseFiles(nullptr, "t", "", ""), QStringList());
    dialogs.Warning(nullptr, "提示", "messages need no answer");
    // The question and the two choosers found no queued answer. The warning needs none, so it does
    // not raise the count to 4.
    QCOMPARE(dialogs.UnansweredCount(), 3);

    dialogs.AnswerQuestion(true);
    dialogs.Clear();
    QCOMPARE(dialogs.Requests().size(), size_t{0});
    QCOMPARE(dialogs.UnansweredCount(), 0);
    // A true was queued before Clear(), so false here proves that Clear() drops waiting answers as
    // well as the log and the counter.
    QCOMPARE(
        dialogs.Question(nullptr, "提示", "queued answers are cleared too", MessageIcon::Question),
        false);
    QCOMPARE(dialogs.LastRequest().text, QStringLiteral("queued answers are cleared too"));
  }

  void onRequestSeesEachRequestBeforeItIsAnswered() {
    ScriptedDialogService dialogs;
    QStringList seen;
    // The callback logs the text first and then queues an answer while the request is still
    // pending.
    dialogs.SetOnRequest([&](const ScriptedDialogService::Request& request) {
      seen << request.text;
      // the service's lock is not held: the callback may queue the answer itself
      if (request.kind == Kind::Question) dialogs.AnswerQuestion(true);
    });
    dialogs.Information(nullptr, "提示", "one");
    // Nothing was queued before this call. It can return true only because the callback runs
    // before the queue is read.
    QCOMPARE(dialogs.Question(nullptr, "提示", "two", MessageIcon::Question), true);
    QCOMPARE(seen, QStringList({"one", "two"}));
  }

  void workersMayAskTheScriptedServiceConcurrently() {
    ScriptedDialogService dialogs;
    constexpr int kPerThread = 200;
    // Queues 400 answers, alternating yes and no, so exactly 200 are yes.
    for (int k = 0; k < 2 * kPerThread; ++k) dialogs.AnswerQuestion(k % 2 == 0);
    std::atomic<int> yes{0};
    auto ask = [&] {
      for (int k = 0; k < kPerThread; ++k) {
        if (dialogs.Question(nullptr, "提示", "q", MessageIcon::Question)) ++yes;
      }
    };
    // Both threads run the same lambda on the same service and counter, so the counter is atomic.
    // The joins come before the totals are read.
    std::thread a(ask), b(ask);
    a.join();
    b.join();
    // Which thread gets which answer is left open. Only the sum is fixed: an answer lost or handed
    // out twice could move it away from 200.
    QCOMPARE(yes.load(), kPerThread);
    QCOMPARE(dialogs.Requests().size(), size_t{2 * kPerThread});
    QCOMPARE(dialogs.UnansweredCount(), 0);
  }

  // Scopes nest like a stack: the end of each one brings back the service that was installed
  // before it, which need not be the Qt one.
  void dialogsReturnsTheInstalledServiceUntilTheScopeEnds() {
    DialogService* qtService = &Dialogs();
    QVERIFY(dynamic_cast<QtDialogService*>(qtService) != nullptr);
    ScriptedDialogService outer;
    {
      ScopedDialogService useOuter(&outer);
      // The cast gives both sides the same pointer type, which QCOMPARE needs.
      QCOMPARE(&Dialogs(), static_cast<DialogService*>(&outer));
      ScriptedDialogService inner;
      {
        ScopedDialogService useInner(&inner);
        Dialogs().Information(nullptr, "提示", "to inner");
      }
      QCOMPARE(&Dialogs(), static_cast<DialogService*>(&outer));
      QCOMPARE(inner.Requests().size(), size_t{1});
      QCOMPARE(outer.Requests().size(), size_t{0});
    }
    QCOMPARE(&Dialogs(), qtService);
  }

  void qtMessageBoxIsTopmostPlainTextWithTheGivenTitle() {
    QtDialogService dialogs;
    // Must exist before the next call, which returns only after a button was pressed.
    BoxCloser closer(QStringLiteral("确定"));
    // markup in a service message must show as typed
    dialogs.Information(nullptr, "提示", "下载失败！\r\n<b>info</b>");
    QVERIFY(closer.handled());
    QCOMPARE(closer.seen().title, QStringLiteral("提示"));
    // The "\r\n" of the message arrives as a single "\n", and the tags stay as literal text.
    QCOMPARE(closer.seen().text, QStringLiteral("下载失败！\n<b>info</b>"));
    QCOMPARE(closer.seen().icon, QMessageBox::Information);
    QCOMPARE(closer.seen().buttons, QStringList({"确定"}));
    QVERIFY(closer.seen().onTop);
    QVERIFY(closer.seen().plainText);
  }

  void qtMessageBoxWithoutTitleShowsTheApplicationName() {
    // The display name belongs to the whole process and stays set for the tests that run after
    // this one.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("栖桐云盘"));
    QtDialogService dialogs;
    BoxCloser closer(QStringLiteral("确定"));
    dialogs.Message(nullptr, QString(), "plain", MessageIcon::None);
    QCOMPARE(closer.seen().title, QStringLiteral("栖桐云盘"));
    QCOMPARE(closer.seen().icon, QMessageBox::NoIcon);
  }

  void qtQuestionAnswersWhatThePressedButtonSays_data() {
    QTest::addColumn<QString>("press");
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << QStringLiteral("是") << true;
    QTest::newRow("no") << QStringLiteral("否") << false;
  }

  void qtQuestionAnswersWhatThePressedButtonSays() {
    QFETCH(QString, press);
    QFETCH(bool, yes);
    QtDialogService dialogs;
    BoxCloser closer(press);
    QCOMPARE(dialogs.Question(nullptr, "删除提示", "是否删除该文件？", MessageIcon::Question), yes);
    QCOMPARE(closer.seen().buttons.size(), 2);
    QCOMPARE(closer.seen().icon, QMessageBox::Question);
  }

  void qtQuestionOrCancelAnswersWhatThePressedButtonSays_data() {
    QTest::addColumn<QString>("press");
    QTest::addColumn<int>("answer");
    // The enum travels as an int because a test data column needs a type that Qt's meta-type
    // system knows.
    QTest::newRow("yes") << QStringLiteral("是") << int(Answer::Yes);
    QTest::newRow("no") << QStringLiteral("否") << int(Answer::No);
    QTest::newRow("cancel") << QStringLiteral("取消") << int(Answer::Cancel);
  }

  void qtQuestionOrCancelAnswersWhatThePressedButtonSays() {
    QFETCH(QString, press);
    QFETCH(int, answer);
    QtDialogService dialogs;
    BoxCloser closer(press);
    QCOMPARE(int(dialogs.QuestionOrCancel(nullptr, "删除提示", "是否删除本地缓存文件？",
                                          MessageIcon::Question)),
             answer);
    QCOMPARE(closer.seen().buttons.size(), 3);
  }

  // The queue takes both a bool and an Answer: true comes out as Answer::Yes. An empty queue gives
  // Cancel and counts the request as unanswered.
  void scriptedQuestionOrCancelTakesQueuedAnswersAndCancelsUnasked() {
    ScriptedDialogService dialogs;
    dialogs.AnswerQuestion(Answer::No);
    dialogs.AnswerQuestion(true);
    QCOMPARE(dialogs.QuestionOrCancel(nullptr, "t", "?", MessageIcon::Question), Answer::No);
    QCOMPARE(dialogs.QuestionOrCancel(nullptr, "t", "?", MessageIcon::Question), Answer::Yes);
    QCOMPARE(dialogs.UnansweredCount(), 0);
    QCOMPARE(dialogs.QuestionOrCancel(nullptr, "t", "?", MessageIcon::Question), Answer::Cancel);
    QCOMPARE(dialogs.UnansweredCount(), 1);
    // A plain question takes a queued Cancel as No.
    dialogs.AnswerQuestion(Answer::Cancel);
    QCOMPARE(dialogs.Question(nullptr, "t", "?", MessageIcon::Question), false);
  }

  void qtQuestionFromAWorkerIsShownOnTheGuiThreadAndWaitsForTheAnswer() {
    QtDialogService dialogs;
    BoxCloser closer(QStringLiteral("是"));
    // -1 means no answer yet, so the wait below can tell a pending question from a No, which
    // stores 0.
    std::atomic<int> answer{-1};
    std::thread worker([&] {
      answer = dialogs.Question(nullptr, "提示", "还有上传任务未完成，是否终止上传?",
                                MessageIcon::Warning)
                   ? 1
                   : 0;
    });
    // The wait has to come before join(). The worker is blocked until the GUI thread shows the box
    // and the closer's timer presses the button, and both need this thread's event loop to run.
    QTRY_COMPARE_WITH_TIMEOUT(answer.load(), 1, 20000);
    worker.join();
    QVERIFY(closer.handled());
    QCOMPARE(closer.seen().icon, QMessageBox::Warning);
  }
};

// Provides main() with an application object, which the widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in this .cpp file.
QTEST_MAIN(DialogServiceTest)
#include "dialog_service_test.moc"
