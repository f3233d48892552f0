// The MCI string interpreter over fake devices: command strings and their answers, error
// numbers, notifications and waits.
#include "fake_device.h"
#include "media/mci/errors.h"
#include "media/mci/interpreter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rivaze::media::test {
namespace {

using mci::Interpreter;
using mci::Reply;

// Every test gets a fresh temporary directory of empty files, a reset table of fake lengths, a
// path mapper into that directory and a notifier that records notifications. An open needs only
// that the file exists; its length comes from the table. bad.wav is left out of the table, and the
// command table expects its open to fail with kInvalidFile.
class MciTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The table is shared by every device, so it is replaced whole here. Entries a test adds, such
    // as the 700 ms files of TypesOfOtherMediaByTheirExtension, do not reach the next test.
    FakeDevice::lengths() = {{"a.wav", 2000}, {"b.mid", 3000}, {"v.avi", 5000}, {"song.mp3", 4000}};
    for (const char* f : {"a.wav", "b.mid", "v.avi", "song.mp3", "bad.wav", "x.xyz", "With Space.wav"}) {
      QFile file(dir.filePath(f));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Set after the assignment above, so the quoted name with a space has a length too; the
    // command table expects 1000 from status sp length.
    FakeDevice::lengths()["With Space.wav"] = 1000;
    // Relative names become paths in the temporary directory, e.g. a.wav becomes dir/a.wav; empty
    // names and names starting with '/' pass unchanged.
    mci.setPathMapper([this](const std::string& p) {
      return p.empty() || p[0] == '/' ? p : dir.filePath(QString::fromStdString(p)).toStdString();
    });
    // Each notification is kept as a (device id, code) pair in arrival order, which is what
    // Notifications checks.
    mci.setNotifier([this](int id, int code) { notes.push_back({id, code}); });
  }

  // Finds the device by alias and downcasts it; the cast holds because the factory below builds a
  // FakeDevice for every type.
  FakeDevice* fake(const char* name) { return static_cast<FakeDevice*>(mci.device(mci.idOf(name))); }

  // Declared before mci, so the interpreter and its devices are destroyed before the directory is
  // removed.
  QTemporaryDir dir;
  Interpreter mci{[](DeviceType t) { return std::make_unique<FakeDevice>(t); }};
  std::vector<std::pair<int, int>> notes;
};

// One line of a session: the command sent, the error number expected and the exact answer text
// expected.
struct Step {
  const char* command;
  int code;
  const char* response;
};

// Files without a device type of their own go to the device their media type calls for, by
// the system's MIME database: the sounds and videos of other programs by name alone.
TEST_F(MciTest, TypesOfOtherMediaByTheirExtension) {
  // The expected open result for each file; the device type is only checked when the open
  // succeeds.
  struct Case {
    const char* file;
    int code;
    const char* type;
  } cases[] = {
      {"voz.oga", 0, "mpegvideo"},   {"voz.opus", 0, "mpegvideo"},      {"voz.flac", 0, "mpegvideo"},
      {"voz.m4a", 0, "mpegvideo"},   {"voz.webm", 0, "mpegvideo"},      {"voz.spx", 0, "mpegvideo"},
      {"VOZ.OGA", 0, "mpegvideo"},   {"tema.midi", 0, "sequencer"},     {"notas.txt", mci::kExtensionNotFound, ""},
      {"datos.bin", mci::kExtensionNotFound, ""},
  };
  // Each file is created empty and given 700 ms, then opened under the same alias x and closed
  // again, so the alias is free for the next case. A failed open skips the checks. VOZ.OGA shows
  // that the extension matches in any case.
  for (const Case& c : cases) {
    QFile file(dir.filePath(c.file));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    FakeDevice::lengths()[c.file] = 700;
    const Reply opened = mci.send(std::string("open ") + c.file + " alias x");
    EXPECT_EQ(opened.code, c.code) << c.file;
    if (opened.code) continue;
    EXPECT_EQ(mci.send("capability x device type").response, c.type) << c.file;
    EXPECT_EQ(mci.send("status x length").response, "700") << c.file;
    EXPECT_EQ(mci.send("close x").code, 0);
  }
}

// One session of commands, each with the error number and the answer it must give.
TEST_F(MciTest, CommandTable) {
  // The steps run in order on one interpreter and depend on what earlier steps left open.
  // Successful opens answer the device id: 1 to 5, then 6 after close all, so ids are not handed
  // out again and the failed opens in between use none. Without an alias the file name is the
  // alias (b.mid, B.MID). In frames the 5000 ms video reads 50, so 100 ms per frame. From 5000 is
  // out of range against the 2000 ms length, while -5 is not an integer at all.
  const Step steps[] = {
      {"open a.wav alias snd", 0, "1"},
      {"status snd length", 0, "2000"},
      {"STATUS Snd Mode", 0, "stopped"},
      {"status snd ready", 0, "true"},
      {"status snd time format", 0, "milliseconds"},
      {"status snd position", 0, "0"},
      {"capability snd can play", 0, "true"},
      {"capability snd has video", 0, "false"},
      {"capability snd device type", 0, "waveaudio"},
      {"play snd from 500 to 1500", 0, ""},
      {"status snd mode", 0, "playing"},
      {"status snd position", 0, "500"},
      {"pause snd", 0, ""},
      {"status snd mode", 0, "paused"},
      {"resume snd", 0, ""},
      {"status snd mode", 0, "playing"},
      {"stop snd", 0, ""},
      {"status snd mode", 0, "stopped"},
      {"seek snd to end", 0, ""},
      {"status snd position", 0, "2000"},
      {"seek snd to start", 0, ""},
      {"status snd position", 0, "0"},
      {"seek snd to 750", 0, ""},
      {"status snd position", 0, "750"},
      {"set snd time format ms", 0, ""},
      {"set snd time format frames", mci::kBadTimeFormat, ""},
      {"set snd audio all off", 0, ""},
      {"set snd audio all loud", mci::kBadConstant, ""},
      {"put snd destination", mci::kUnsupportedFunction, ""},
      {"open b.mid", 0, "2"},
      {"status b.mid length", 0, "3000"},
      {"capability B.MID device type", 0, "sequencer"},
      {"open b.mid", mci::kDeviceOpen, ""},
      {"open a.wav alias SND", mci::kDuplicateAlias, ""},
      {"open \"With Space.wav\" type waveaudio alias sp", 0, "3"},
      {"status sp length", 0, "1000"},
      {"open mpegvideo!v.avi alias vid", 0, "4"},
      {"capability vid device type", 0, "mpegvideo"},
      {"capability vid has video", 0, "true"},
      {"set vid time format frames", 0, ""},
      {"status vid time format", 0, "frames"},
      {"status vid length", 0, "50"},
      {"play vid from 10 to 20", 0, ""},
      {"status vid position", 0, "10"},
      {"put vid destination at 10 20 320 240", 0, ""},
      {"open song.mp3 alias m", 0, "5"},
      {"capability m device type", 0, "mpegvideo"},
      {"close m", 0, ""},
      // Errors.
      {"", mci::kMissingCommandString, ""},
      {"   ", mci::kMissingCommandString, ""},
      {"fly snd", mci::kUnrecognizedCommand, ""},
      {"play", mci::kMissingDeviceName, ""},
      {"play nobody", mci::kInvalidDeviceName, ""},
      {"play snd loudly", mci::kUnrecognizedKeyword, ""},
      {"play snd from", mci::kMissingParameter, ""},
      {"play snd from abc", mci::kBadInteger, ""},
      {"play snd from -5", mci::kBadInteger, ""},
      {"play snd from 5000", mci::kOutOfRange, ""},
      {"play snd from 1500 to 500", mci::kOutOfRange, ""},
      {"play snd from 1 from 2", mci::kDuplicateFlags, ""},
      {"play snd wait notify", mci::kFlagsNotCompatible, ""},
      {"play all", mci::kCannotUseAll, ""},
      {"seek snd", mci::kMissingParameter, ""},
      {"seek snd to 99999", mci::kOutOfRange, ""},
      {"status snd", mci::kMissingParameter, ""},
      {"status snd length mode", mci::kFlagsNotCompatible, ""},
      {"status snd colour", mci::kUnrecognizedKeyword, ""},
      {"set snd", mci::kMissingParameter, ""},
      {"set snd time format", mci::kMissingStringArgument, ""},
      {"open a.wav alias", mci::kMissingStringArgument, ""},
      {"open \"a.wav alias x", mci::kNoClosingQuote, ""},
      {"open missing.wav", mci::kFileNotFound, ""},
      {"open x.xyz", mci::kExtensionNotFound, ""},
      {"open x.xyz type sequencer alias z", mci::kInvalidFile, ""},
      {"open bad.wav", mci::kInvalidFile, ""},
      {"open a.wav type toaster alias t", mci::kInvalidDeviceName, ""},
      {"open waveaudio", mci::kFilenameRequired, ""},
      {"open", mci::kMissingDeviceName, ""},
      {"open a.wav alias all", mci::kDuplicateAlias, ""},
      {"put vid destination at 1 2 3", mci::kMissingParameter, ""},
      {"close nobody", mci::kInvalidDeviceName, ""},
      {"close all", 0, ""},
      {"status snd mode", mci::kInvalidDeviceName, ""},
      {"open a.wav alias snd", 0, "6"},
  };
  // Both the number and the text are compared for every step; the command is streamed into each
  // message so a failure names its line.
  for (const Step& s : steps) {
    Reply r = mci.send(s.command);
    EXPECT_EQ(r.code, s.code) << s.command;
    EXPECT_EQ(r.response, s.response) << s.command;
  }
  // close all closed every device, so only the final open remains.
  EXPECT_EQ(mci.openCount(), 1);
}

// The device follows the commands: audio off mutes it, the destination rectangle reaches it.
TEST_F(MciTest, SettingsReachTheDevice) {
  ASSERT_EQ(mci.send("open v.avi alias v").code, 0);
  ASSERT_EQ(mci.send("set v audio all off").code, 0);
  EXPECT_TRUE(fake("v")->muted);
  ASSERT_EQ(mci.send("set v audio all on").code, 0);
  EXPECT_FALSE(fake("v")->muted);
  ASSERT_EQ(mci.send("put v destination at 5 6 70 80").code, 0);
  // The four numbers after at reach the device as x, y, width and height.
  EXPECT_EQ(fake("v")->destination, QRect(5, 6, 70, 80));
}

// Notifications: success at the end, superseded by a second notify, aborted by stop and close.
TEST_F(MciTest, Notifications) {
  ASSERT_EQ(mci.send("open a.wav alias s").code, 0);
  const int id = mci.idOf("s");
  ASSERT_EQ(mci.send("play s notify").code, 0);
  // The fake clock runs 500 ms past the 2000 ms length: exactly one success notification arrives,
  // and the position stops at 2000, not 2500.
  fake("s")->advance(2500);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], std::make_pair(id, int(mci::kSuccessful)));
  EXPECT_EQ(mci.send("status s mode").response, "stopped");
  EXPECT_EQ(mci.send("status s position").response, "2000");

  notes.clear();
  // The second notify play replaces the first, whose notification arrives as superseded; the stop
  // then aborts the second, so there are two notes in that order.
  ASSERT_EQ(mci.send("play s from 0 notify").code, 0);
  ASSERT_EQ(mci.send("play s from 100 notify").code, 0);
  ASSERT_EQ(mci.send("stop s").code, 0);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].second, mci::kSuperseded);
  EXPECT_EQ(notes[1].second, mci::kAborted);

  notes.clear();
  ASSERT_EQ(mci.send("play s from 0 notify").code, 0);
  // Closing while a notify play is pending aborts it.
  ASSERT_EQ(mci.send("close s").code, 0);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].second, mci::kAborted);

  notes.clear();
  // The alias is free again after the close.
  ASSERT_EQ(mci.send("open a.wav alias s").code, 0);
  ASSERT_EQ(mci.send("play s").code, 0);
  // Runs well past the end; a play without notify sends nothing.
  fake("s")->advance(5000);
  EXPECT_TRUE(notes.empty()) << "no notification without notify";
}

// "wait" blocks until the end; a close from inside the wait ends it cleanly.
TEST_F(MciTest, WaitEndsAtTheEndOrAtClose) {
  ASSERT_EQ(mci.send("open a.wav alias s").code, 0);
  int rounds = 0;
  // The waiter gets the end test and a time limit. Here it drives the fake clock 100 ms per round
  // instead of waiting, capped at 100 rounds. The 2000 ms medium played from 0 ends after 20
  // rounds, and the limit given covers at least that length.
  mci.setWaiter([&](const std::function<bool()>& done, int timeoutMs) {
    EXPECT_GE(timeoutMs, 2000);
    while (!done() && rounds < 100) {
      ++rounds;
      fake("s")->advance(100);
    }
    return done();
  });
  ASSERT_EQ(mci.send("play s wait").code, 0);
  EXPECT_EQ(rounds, 20);
  EXPECT_EQ(mci.send("status s mode").response, "stopped");

  rounds = 0;
  mci.setWaiter([&](const std::function<bool()>& done, int) {
    while (!done() && rounds < 100) {
      // A close sent from inside the wait on the third round makes done() hold. The play still
      // returns 0, and nothing stays open.
      if (++rounds == 3) mci.send("close s");
    }
    return done();
  });
  ASSERT_EQ(mci.send("play s from 0 wait").code, 0);
  EXPECT_EQ(rounds, 3);
  EXPECT_EQ(mci.openCount(), 0);
}

// A play at the end of the medium starts again from the beginning.
TEST_F(MciTest, PlayAtTheEndRewinds) {
  ASSERT_EQ(mci.send("open a.wav alias s").code, 0);
  // The position is 2000 here; the play moves it back to 0 before playing.
  ASSERT_EQ(mci.send("seek s to end").code, 0);
  ASSERT_EQ(mci.send("play s").code, 0);
  EXPECT_EQ(mci.send("status s position").response, "0");
}

// Hostile strings: long, full of quotes, unknown words; answers stay within the buffer.
TEST_F(MciTest, HostileStrings) {
  // 64 KiB in one word: as a command it is unknown, as a file name it is not found, and as an
  // alias it is accepted and usable.
  const std::string big(64 * 1024, 'x');
  EXPECT_EQ(mci.send(big).code, mci::kUnrecognizedCommand);
  EXPECT_EQ(mci.send("open " + big).code, mci::kFileNotFound);
  EXPECT_EQ(mci.send("open a.wav alias " + big).code, 0);
  const Reply r = mci.send("status " + big + " mode");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.response, "stopped");
  // Five quotes leave the last one open.
  EXPECT_EQ(mci.send("\"\"\"\"\"").code, mci::kNoClosingQuote);
  // Two empty quoted words: the empty command word is unrecognized.
  EXPECT_EQ(mci.send("\"\" \"\"").code, mci::kUnrecognizedCommand);
  // The length constructor keeps the NUL and the x after it. The expected kUnrecognizedCommand,
  // not the kMissingDeviceName of a bare play, shows the text is not cut at the NUL.
  EXPECT_EQ(mci.send(std::string("play\0x", 6)).code, mci::kUnrecognizedCommand);
}

// Error texts: the [LastError] form drops the first word; unknown numbers have a text too.
TEST(MciErrors, Texts) {
  // The full text starts with MCI:, and the last-error form is the rest. For an unknown number,
  // Unknown error code loses its first word the same way.
  EXPECT_EQ(mci::lastErrorText(mci::kFileNotFound), "the file was not found.");
  EXPECT_EQ(mci::errorText(mci::kFileNotFound), "MCI: the file was not found.");
  EXPECT_EQ(mci::errorText(9999), "Unknown error code");
  EXPECT_EQ(mci::lastErrorText(9999), "error code");
  // Every code from 257 to 305 has some text.
  for (int code = 257; code <= 305; ++code) EXPECT_FALSE(mci::errorText(code).empty());
}

}  // namespace
}  // namespace rivaze::media::test
