// What a page's request for a file reads: embedded files by their short names, never the disk.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "publication/memory_files.h"
#include "web/browser.h"

using namespace rivaze;

TEST(PageFiles, PagesReadTheNewestEmbeddedFileOfThatShortName) {
  auto files = std::make_shared<shell::MemoryFiles>();
  files->addEntry("embedded:\\\\\\old\\page.html", "old page");
  files->addEntry("embedded:\\\\\\page.html", "new page");
  files->addEntry(":img/logo.png", "logo");
  files->addDisk("disk.html", "on disk");
  const web::EmbeddedReader read = web::pageFileReader(files);
  struct Case { const char* asked; std::optional<QByteArray> bytes; };
  const Case cases[] = {
      {"page.html", QByteArray("new page")},   // the later of two entries of that file name
      {"PAGE.HTML", QByteArray("new page")},
      {"img/logo.png", QByteArray("logo")},   // ":" + the name asked for
      {"logo.png", QByteArray("logo")},       // or its file-name part
      {"disk.html", std::nullopt},            // the disk is not served
      {"missing.html", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    QByteArray data;
    EXPECT_EQ(read(c.asked, data), c.bytes.has_value());
    if (c.bytes) EXPECT_EQ(data, *c.bytes);
  }
  QByteArray data;
  EXPECT_FALSE(web::pageFileReader(nullptr)("page.html", data));
}
