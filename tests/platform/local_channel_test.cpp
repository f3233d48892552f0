// The local message channel: messages arrive whole (empty, binary, larger than a socket's
// buffer, several senders at once), a socket file left behind by an ended server neither
// accepts messages nor stops a new server, and a server that has closed leaves no file.
#include "platform/local_channel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <future>
#include <vector>

using namespace rivaze::platform;

namespace {

void ensureApp() {
  // At most one application object is made, and it is never deleted, so every test can share it.
  if (QCoreApplication::instance()) return;
  // Static, because the application keeps references to argc and argv for its whole life.
  static int argc = 1;
  static char name[] = "local_channel_test";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);
}

// Runs the event loop until `done` holds or `ms` pass; returns `done()`.
bool spinUntil(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // Checked once more after the loop, so a success in the last slice still counts.
  return done();
}

// A server at `path` that records every message it receives.
struct Recorder {
  LocalChannelServer server;
  std::vector<QByteArray> got;
  explicit Recorder(const QString& path) {
    ensureApp();
    // The result is stored in a member declared after server; it was false before this assignment.
    listening = server.listen(path);
    server.onMessage([this](const QByteArray& m) { got.push_back(m); });
  }
  bool listening = false;
};

// Leaves a socket file at `path` the way a killed process does: bound, then closed, never removed.
void leaveStaleSocket(const QString& path) {
  // Binding creates the socket file, and closing without unlinking leaves it with nobody behind
  // it.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const QByteArray native = QFile::encodeName(path);
  // The address was zeroed first, so a path shorter than sun_path stays terminated.
  std::memcpy(addr.sun_path, native.constData(), static_cast<size_t>(native.size()));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::listen(fd, 1);
  ::close(fd);
  ASSERT_TRUE(QFile::exists(path));
}

TEST(LocalChannel, MessagesArriveWhole) {
  QTemporaryDir tmp;
  const QString path = tmp.filePath("chan");
  Recorder r(path);
  ASSERT_TRUE(r.listening);
  QByteArray big(3 * 1024 * 1024, '\0');
  // The byte depends on both i*7 and i/251, so the pattern does not repeat every 256 bytes, and a
  // chunk that arrives out of place shows up as a mismatch.
  for (int i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  // Cases: empty, plain text, embedded zero bytes, and 3 MiB.
  const QByteArray cases[] = {QByteArray(), QByteArray("hello"), QByteArray("a\0b\0\0c", 6), big};
  for (const QByteArray& msg : cases) {
    r.got.clear();
    // Sent from another thread: a message larger than the socket's buffer waits for the reader.
    auto sent = std::async(std::launch::async, [&] { return sendLocalMessage(path, msg, 5000); });
    ASSERT_TRUE(spinUntil([&] { return !r.got.empty(); })) << msg.size();
    // The sender is joined only after the message arrived, and it must also report success.
    EXPECT_TRUE(sent.get()) << msg.size();
    ASSERT_EQ(r.got.size(), 1u);
    EXPECT_TRUE(r.got[0] == msg) << "size " << msg.size() << " arrived as " << r.got[0].size();
  }
}

TEST(LocalChannel, SeveralSendersAtOnceEachArriveSeparately) {
  QTemporaryDir tmp;
  const QString path = tmp.filePath("chan");
  Recorder r(path);
  ASSERT_TRUE(r.listening);
  constexpr int kSenders = 8;
  std::vector<std::future<bool>> sent;
  for (int i = 0; i < kSenders; ++i)
    sent.push_back(std::async(std::launch::async, [&path, i] {
      // Length 1000+i and the letter 'a'+i identify sender i, so an interleaved or merged message
      // fails.
      return sendLocalMessage(path, QByteArray(1000 + i, static_cast<char>('a' + i)), 5000);
    }));
  ASSERT_TRUE(spinUntil([&] { return r.got.size() == kSenders; })) << r.got.size();
  std::vector<bool> seen(kSenders, false);
  for (const QByteArray& m : r.got) {
    // The length alone gives the sender's index back, and the check below rejects a length that
    // names no sender.
    const int i = m.size() - 1000;
    ASSERT_TRUE(i >= 0 && i < kSenders) << m.size();
    EXPECT_EQ(m, QByteArray(1000 + i, static_cast<char>('a' + i)));
    seen[i] = true;
  }
  // Together with exactly kSenders arrivals, all eight seen means none was lost, merged or
  // doubled.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), kSenders);
  for (auto& f : sent) EXPECT_TRUE(f.get());
}

TEST(LocalChannel, NobodyListeningFailsAtOnce) {
  ensureApp();
  QTemporaryDir tmp;
  const QString stale = tmp.filePath("stale");
  leaveStaleSocket(stale);
  QFile plain(tmp.filePath("plain"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  struct Case { QString path; const char* what; } cases[] = {
      {stale, "a socket file left behind"},
      {tmp.filePath("missing"), "no file"},
      {tmp.filePath("plain"), "a plain file"},
      {tmp.path() + "/" + QString(200, 'x'), "a path too long for a socket"},
  };
  for (const Case& c : cases) {
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(sendLocalMessage(c.path, "hello", 3000)) << c.what;
    // The timeout is 3000 ms, but each failure must come within 1000, so no case may wait it out.
    EXPECT_LT(t.elapsed(), 1000) << c.what;
  }
}

TEST(LocalChannel, ANewServerTakesOverWhatWasLeftAtItsPath) {
  ensureApp();
  QTemporaryDir tmp;
  const QString stale = tmp.filePath("stale"), plain = tmp.filePath("plain");
  leaveStaleSocket(stale);
  QFile f(plain);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  // Both a stale socket and a plain file at the path must be replaced by a working server.
  for (const QString& path : {stale, plain}) {
    Recorder r(path);
    ASSERT_TRUE(r.listening) << path.toStdString();
    EXPECT_TRUE(sendLocalMessage(path, "after", 3000));
    ASSERT_TRUE(spinUntil([&] { return r.got.size() == 1; }));
    EXPECT_EQ(r.got[0], QByteArray("after"));
  }
}

TEST(LocalChannel, ClosingRemovesTheSocketAndRefusesLaterSenders) {
  QTemporaryDir tmp;
  const QString path = tmp.filePath("chan");
  {
    Recorder r(path);
    ASSERT_TRUE(r.listening);
    EXPECT_TRUE(QFile::exists(path));
    r.server.close();
    EXPECT_FALSE(r.server.isListening());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(sendLocalMessage(path, "late", 1000));
    // After close the same path can be listened on again. The destructor must then remove the
    // socket, as the check below expects.
    ASSERT_TRUE(r.server.listen(path));
  }
  EXPECT_FALSE(QFile::exists(path)) << "the destructor closes too";
}

TEST(LocalChannel, ListenFailsWhereNoSocketCanBeMade) {
  ensureApp();
  QTemporaryDir tmp;
  LocalChannelServer s;
  // Too long for a socket, a folder that does not exist, and an empty path: each must fail.
  EXPECT_FALSE(s.listen(tmp.path() + "/" + QString(200, 'x')));
  EXPECT_FALSE(s.listen(tmp.filePath("no/such/folder/chan")));
  EXPECT_FALSE(s.listen(QString()));
  // Failed attempts must not leave the server in the listening state.
  EXPECT_FALSE(s.isListening());
}

TEST(LocalChannel, RelativeNamesLiveInTheTemporaryFolder) {
  // A relative name is joined to the cleaned temporary folder, and an absolute path is kept
  // unchanged.
  EXPECT_EQ(localChannelPath("rivaze-x-1"), QDir::cleanPath(QDir::tempPath()) + "/rivaze-x-1");
  EXPECT_EQ(localChannelPath("/run/user/1/chan"), QString("/run/user/1/chan"));
}

}  // namespace
