// Entry devices: raw windows with seeking, sequential inflation, damage, and reads interleaved
// with the container's own.
#include <QRandomGenerator>

#include "container_fixture.h"
#include "publication/container_stream.h"

using namespace rivaze::shell;
using namespace fixture;

TEST(ContainerStream, ReadsRawAndCompressedEntries) {
  QByteArray big(200000, 0);
  QRandomGenerator rng(3);
  // The fixed seed keeps the content the same on every run, and the letters are limited to 'a' to
  // 'p'.
  for (auto& ch : big) ch = char(rng.bounded(16) + 'a');
  ContainerHeader h;
  h.isPackage = true;
  Dir d;
  QString path = d.write("s.pkg", buildContainer(h, {pack("raw", big, false), pack("z", big, true),
                                                     pack("empty", "", false), pack("tiny", "t", true)}));
  Container c;
  ASSERT_EQ(c.open(path), kResultOk);
  struct Case {
    const char* name;
    QByteArray data;
    bool sequential;
  };
  // Only the compressed entries, "z" and "tiny", are expected to report themselves as sequential
  // devices.
  const Case cases[] = {{"raw", big, false}, {"z", big, true}, {"empty", "", false}, {"tiny", "t", true}};
  for (const Case& k : cases) {
    auto dev = openEntryDevice(c, k.name);
    ASSERT_TRUE(dev) << k.name;
    EXPECT_EQ(dev->isSequential(), k.sequential) << k.name;
    EXPECT_EQ(dev->size(), k.data.size()) << k.name;
    // Small reads interleaved with reads of the container's shared handle.
    QByteArray got;
    while (!dev->atEnd()) {
      // 777 does not divide 200000 (257 * 777 = 199689), so the last read of a large entry returns
      // the remaining 311 bytes.
      QByteArray part = dev->read(777);
      ASSERT_FALSE(part.isEmpty()) << k.name;
      got += part;
      QByteArray other;
      // Reading another entry through the container between chunks must not disturb this device's
      // content.
      ASSERT_EQ(c.readEntry("tiny", other), kResultOk);
    }
    EXPECT_EQ(got, k.data) << k.name;
    EXPECT_EQ(dev->read(10), QByteArray()) << k.name;
  }
  // Raw windows seek and never read past their end.
  auto raw = openEntryDevice(c, "RAW");
  ASSERT_TRUE(raw->seek(big.size() - 5));
  EXPECT_EQ(raw->read(100), big.right(5));
  // A raw window accepts its end minus five but refuses one byte past its size.
  EXPECT_FALSE(raw->seek(big.size() + 1));
  EXPECT_FALSE(openEntryDevice(c, "z")->seek(10));
  EXPECT_EQ(openEntryDevice(c, "missing"), nullptr);
}

TEST(ContainerStream, DamagedStreamsReportAnError) {
  // 3000 copies of a 7-byte word give 21000 bytes of text.
  QByteArray text = QByteArray("stream ").repeated(3000);
  QByteArray z = zlibOf(text);
  std::int32_t n = std::int32_t(text.size()), zs = std::int32_t(z.size());
  // "cut" gets a third of the compressed length; "long" claims 100 bytes more than the text
  // inflates to.
  QByteArray dir = i32(0) + u8(0) + entry("cut", 0, n, 0, zs / 3) + entry("long", 0, n + 100, 0, zs);
  Dir d;
  Container c;
  ASSERT_EQ(c.open(d.write("x.pkg", assemble(z, dir))), kResultOk);
  for (const char* name : {"cut", "long"}) {
    auto dev = openEntryDevice(c, name);
    ASSERT_TRUE(dev) << name;
    QByteArray got = dev->readAll();
    // Both streams stop short of their declared size, and the device keeps a non-empty error
    // message.
    EXPECT_LT(got.size(), dev->size()) << name;
    EXPECT_EQ(dev->read(10), QByteArray()) << name;
    EXPECT_FALSE(dev->errorString().isEmpty()) << name;
  }
}
