// The single-instance guard: the first start holds the publication, a later one does not and
// hands its command line over, a socket left by an instance that was killed is taken over, and
// the message format reads back what was written.
#include "shell/instance.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QUuid>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <vector>

using namespace rivaze;
using namespace rivaze::shell;

namespace {

void ensureApp() {
  if (QCoreApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("FOLVANE_HEADLESS", "1");
  static int argc = 1;
  static char name[] = "shell_instance_test";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
}

// A publication name no other test run shares.
QString uniqueName() { return "Pub " + QUuid::createUuid().toString(QUuid::Id128).left(12); }

// Runs the event loop until `done` holds or 10 s pass; returns `done()`.
bool spinUntil(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

struct Received {
  int count;
  QByteArray text;
};

TEST(SingleInstance, ASecondStartHandsItsCommandLineToTheFirst) {
  ensureApp();
  const QString name = uniqueName();
  SingleInstance first(name);
  ASSERT_TRUE(first.acquire());
  std::vector<Received> got;
  first.onCommandLine([&](int n, const QByteArray& t) { got.push_back({n, t}); });
  SingleInstance second(name);
  EXPECT_FALSE(second.acquire()) << "the publication is held by the first instance";
  const QByteArray line("C:\\pub.exe\rhello\r\xe1rbol");
  // Sent from another thread, as a second process would, while the first serves its loop.
  auto sent = std::async(std::launch::async, [&] { return second.sendToRunning(3, line); });
  ASSERT_TRUE(spinUntil([&] { return !got.empty(); }));
  EXPECT_TRUE(sent.get());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].count, 3);
  EXPECT_EQ(got[0].text, line);
}

TEST(SingleInstance, TheNextStartHoldsThePublicationOnceTheFirstHasEnded) {
  ensureApp();
  const QString name = uniqueName();
  const QString socketPath = platform::localChannelPath(SingleInstance::serverName(name));
  {
    SingleInstance first(name);
    ASSERT_TRUE(first.acquire());
    EXPECT_TRUE(QFile::exists(socketPath));
  }
  EXPECT_FALSE(QFile::exists(socketPath));
  SingleInstance later(name);
  EXPECT_FALSE(later.sendToRunning(0, "x", 1000)) << "nobody runs";
  EXPECT_TRUE(later.acquire());
}

TEST(SingleInstance, ASocketLeftByAKilledInstanceIsTakenOver) {
  ensureApp();
  const QString name = uniqueName();
  const QString socketPath = platform::localChannelPath(SingleInstance::serverName(name));
  // A killed instance leaves its socket file (its lock dies with the process).
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const QByteArray native = QFile::encodeName(socketPath);
  std::memcpy(addr.sun_path, native.constData(), static_cast<size_t>(native.size()));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  SingleInstance next(name);
  ASSERT_TRUE(next.acquire());
  std::vector<Received> got;
  next.onCommandLine([&](int n, const QByteArray& t) { got.push_back({n, t}); });
  SingleInstance other(name);
  EXPECT_TRUE(other.sendToRunning(1, "again"));
  ASSERT_TRUE(spinUntil([&] { return !got.empty(); }));
  EXPECT_EQ(got[0].count, 1);
  EXPECT_EQ(got[0].text, QByteArray("again"));
}

TEST(SingleInstance, TheMessageReadsBackWhatWasWritten) {
  struct Case { QByteArray message; bool ok; int count; QByteArray text; } cases[] = {
      {encodeCommandLine(2, "a\rb"), true, 2, "a\rb"},
      {encodeCommandLine(0, ""), true, 0, ""},  // an empty command line: a count and its zero
      {QByteArray("\x07\0\0\0", 4), false, 0, ""},  // a count alone
      {encodeCommandLine(-1, "x"), true, -1, "x"},
      {QByteArray("\x05\0\0\0abc", 7), true, 5, "abc"},  // no terminating zero
      {QByteArray("\x01\0\0", 3), false, 0, ""},
      {QByteArray(), false, 0, ""},
  };
  for (const Case& c : cases) {
    int count = 0;
    QByteArray text;
    EXPECT_EQ(decodeCommandLine(c.message, count, text), c.ok) << c.message.toHex().toStdString();
    if (!c.ok) continue;
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(text, c.text);
  }
  EXPECT_EQ(encodeCommandLine(0x01020304, "t"), QByteArray("\x04\x03\x02\x01t\0", 6));
}

TEST(SingleInstance, NamesAreMadeSafeAndPerUser) {
  EXPECT_EQ(SingleInstance::serverName("My Pub/1.x"), QString("rivaze-My_Pub_1_x-%1").arg(getuid()));
}

}  // namespace
