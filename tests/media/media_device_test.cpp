// The device wrapper over fake devices: errors raised, modes as numbers, notification results,
// pause and resume, steps and the automatic rewind.
#include "fake_device.h"
#include "media/mci/errors.h"
#include "media/mci_device.h"
#include "media/media_list.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rivaze::media::test {
namespace {

class DeviceWrapper : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    FakeDevice::lengths() = {{"a.wav", 2000}, {"v.avi", 5000}};
    for (const char* f : {"a.wav", "v.avi"}) {
      QFile file(dir.filePath(f));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    dev.onNotify = [this](MciDevice::NotifyValue v) { notes.push_back(v); };
  }
  std::string path(const char* f) { return dir.filePath(f).toStdString(); }
  FakeDevice* fake() { return static_cast<FakeDevice*>(mci.device(mci.idOf("FVDevice" + std::to_string(lastAlias())))); }
  // The wrapper numbers its aliases; the open device is the only one.
  int lastAlias() {
    for (int n = 1; n < 1000; ++n)
      if (mci.idOf("FVDevice" + std::to_string(n))) return n;
    return 0;
  }

  // The alias number of the one device the wrapper opened on a list.
  static int lastAliasOf(MediaList& list) {
    for (int n = 1; n < 100000; ++n)
      if (list.mci().idOf("FVDevice" + std::to_string(n))) return n;
    return 0;
  }

  QTemporaryDir dir;
  mci::Interpreter mci{[](DeviceType t) { return std::make_unique<FakeDevice>(t); }};
  MciDevice dev{mci};
  std::vector<MciDevice::NotifyValue> notes;
};

TEST_F(DeviceWrapper, OperationsWithoutAnOpenDeviceRaise) {
  const std::vector<std::function<void()>> ops = {
      [&] { dev.play(); },    [&] { dev.stop(); },   [&] { dev.pause(); },  [&] { dev.seek(5); },
      [&] { dev.rewind(); },  [&] { dev.stepBack(); }, [&] { (void)dev.length(); }, [&] { (void)dev.position(); },
      [&] { dev.setDisplayRect({}); },
  };
  for (const auto& op : ops) {
    try {
      op();
      ADD_FAILURE() << "no error raised";
    } catch (const DeviceError& e) {
      EXPECT_STREQ(e.what(), "No MCI device open");
    }
  }
  EXPECT_EQ(dev.mode(), MciDevice::NotReady);
  EXPECT_NO_THROW(dev.close());
}

TEST_F(DeviceWrapper, OpenFailuresCarryTheMciError) {
  dev.fileName = path("missing.wav");
  try {
    dev.open();
    ADD_FAILURE() << "no error raised";
  } catch (const DeviceError& e) {
    EXPECT_EQ(e.code(), mci::kFileNotFound);
  }
  EXPECT_EQ(dev.error(), mci::kFileNotFound);
  EXPECT_EQ(dev.errorMessage(), mci::errorText(mci::kFileNotFound));
  EXPECT_FALSE(dev.isOpen());
  dev.fileName = path("a.wav");
  dev.deviceType = "toaster";
  EXPECT_THROW(dev.open(), DeviceError);
  EXPECT_EQ(mci::errorText(0), "Unknown error code");
}

TEST_F(DeviceWrapper, PlayPauseResumeStopAndTheirNotifications) {
  dev.fileName = path("a.wav");
  dev.open();
  EXPECT_TRUE(dev.isOpen());
  EXPECT_FALSE(dev.hasVideo());
  EXPECT_EQ(dev.length(), 2000);
  EXPECT_EQ(dev.mode(), MciDevice::Stopped);
  dev.play();
  EXPECT_EQ(dev.mode(), MciDevice::Playing);
  fake()->advance(500);
  dev.pause();
  EXPECT_EQ(dev.mode(), MciDevice::Paused);
  EXPECT_EQ(dev.position(), 500);
  dev.pause();  // resumes
  EXPECT_EQ(dev.mode(), MciDevice::Playing);
  fake()->advance(2000);
  EXPECT_EQ(dev.mode(), MciDevice::Stopped);
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.back(), MciDevice::NotifyValue::Successful);

  notes.clear();
  dev.play();  // at the end: rewinds first
  EXPECT_EQ(dev.position(), 0);
  dev.play();
  EXPECT_EQ(notes, std::vector{MciDevice::NotifyValue::Superseded});
  dev.stop();
  EXPECT_EQ(notes.back(), MciDevice::NotifyValue::Aborted);
  EXPECT_EQ(dev.mode(), MciDevice::Stopped);

  dev.autoRewind = false;
  dev.seek(99999);
  EXPECT_EQ(dev.position(), 2000) << "seeks are kept inside the medium";
  dev.close();
  EXPECT_EQ(mci.openCount(), 0);
}

TEST_F(DeviceWrapper, StepsBackOnVideoAndRangesPlay) {
  dev.fileName = path("v.avi");
  dev.open();
  EXPECT_TRUE(dev.hasVideo());
  EXPECT_TRUE(dev.canStep());
  dev.seek(3000);
  dev.stepBack();
  EXPECT_EQ(dev.position(), 2500) << "a tenth of the length";
  dev.setStep(100);
  dev.stepBack();
  EXPECT_EQ(dev.position(), 2400);
  dev.rewind();
  EXPECT_EQ(dev.position(), 0);
  dev.from = 1000;
  dev.to = 1500;
  dev.play();
  fake()->advance(600);
  EXPECT_EQ(dev.position(), 1500);
  EXPECT_EQ(dev.mode(), MciDevice::Stopped);
  EXPECT_EQ(notes.back(), MciDevice::NotifyValue::Successful);
}

// A list over fake devices, as one publication has it.
std::unique_ptr<MediaList> fakeList() {
  return std::make_unique<MediaList>(
      std::make_unique<mci::Interpreter>([](DeviceType t) { return std::make_unique<FakeDevice>(t); }));
}

// Two publications' lists: what one plays, stops, opens or is told the other neither sees nor
// stops, even where their device numbers and aliases are the same.
TEST_F(DeviceWrapper, TwoListsKeepTheirMediaApart) {
  auto a = fakeList(), b = fakeList();
  std::string error;
  EXPECT_NE(a->play(path("a.wav"), 0, nullptr, error), 0) << error;
  EXPECT_TRUE(a->find("a.wav"));
  EXPECT_FALSE(b->find("a.wav"));
  EXPECT_NE(b->play(path("a.wav"), 0, nullptr, error), 0) << "not already playing in the other list";
  b->stopAll();
  EXPECT_EQ(b->count(), 0);
  EXPECT_EQ(a->count(), 1);
  EXPECT_EQ(a->mci().send("open \"" + path("v.avi") + "\" alias clip wait").code, 0);
  EXPECT_EQ(b->mci().send("open \"" + path("v.avi") + "\" alias clip wait").code, 0);
  EXPECT_EQ(b->mci().send("close clip").code, 0);
  EXPECT_NE(a->mci().idOf("clip"), 0);

  // Devices of objects, one on each list: a notification reaches only its own list's device.
  auto c = fakeList(), d = fakeList();
  MciDevice onC(*c), onD(*d);
  std::vector<MciDevice::NotifyValue> heardC, heardD;
  onC.onNotify = [&](MciDevice::NotifyValue v) { heardC.push_back(v); };
  onD.onNotify = [&](MciDevice::NotifyValue v) { heardD.push_back(v); };
  onC.fileName = onD.fileName = path("a.wav");
  onC.open();
  onD.open();
  const int idC = c->mci().idOf("FVDevice" + std::to_string(lastAliasOf(*c)));
  ASSERT_NE(idC, 0);
  c->notify(idC, mci::kSuccessful);
  EXPECT_EQ(heardC.size(), 1u);
  EXPECT_TRUE(heardD.empty());
}

// A device of an object that outlives its publication's list is closed with the list: it
// reports itself closed, its operations raise, and it goes without touching the list.
TEST_F(DeviceWrapper, ADeviceOutlivingItsListCountsAsClosed) {
  const int before = FakeDevice::live;
  auto list = fakeList();
  auto onList = std::make_unique<MciDevice>(*list);
  int changes = 0;
  onList->onStateChanged = [&] { ++changes; };
  onList->fileName = path("a.wav");
  onList->open();
  onList->play();
  std::string error;
  list->play(path("v.avi"), 2, nullptr, error);
  ASSERT_TRUE(onList->isOpen());
  EXPECT_EQ(FakeDevice::live - before, 2);
  const int changesBefore = changes;
  list.reset();
  EXPECT_EQ(FakeDevice::live, before) << "every device the list opened is closed";
  EXPECT_FALSE(onList->isOpen());
  EXPECT_GT(changes, changesBefore) << "the object hears of the change";
  EXPECT_EQ(onList->mode(), MciDevice::NotReady);
  EXPECT_THROW(onList->play(), DeviceError);
  EXPECT_THROW(onList->open(), DeviceError);
  EXPECT_NO_THROW(onList->close());
  EXPECT_NO_THROW(onList.reset());
}

}  // namespace
}  // namespace rivaze::media::test
