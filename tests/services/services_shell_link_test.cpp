// Windows shortcuts: the reader on shortcuts built here field by field (local base path and
// suffix, Unicode relative path, arguments, working folder), damaged ones, and the launcher
// starting a shortcut's target.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <string>

#include "services/launcher.h"
#include "services/shell_link.h"

namespace rivaze::services {
namespace {

// Appends the low 16 bits of v as two bytes, least significant first, and drops any higher bits;
// for example 0x1234 gives 0x34 then 0x12.
void le16(std::string& b, std::uint32_t v) {
  b.push_back(char(v & 0xFF));
  b.push_back(char((v >> 8) & 0xFF));
}
// Appends a 32-bit little-endian value as its low half, then its high half; for example 0x4C gives
// 4C 00 00 00.
void le32(std::string& b, std::uint32_t v) {
  le16(b, v & 0xFFFF);
  le16(b, v >> 16);
}

// Every non-empty string sets its flag bit in makeLink and adds its block, so an empty field is
// simply absent from the bytes.
struct LinkSpec {
  std::string base, suffix;   // link information (empty base: none)
  std::string relative, workingDir, arguments;
  bool unicode = false;
  bool idList = true;
};

// A shortcut file as Windows writes one: header, item list, link information and counted strings.
std::string makeLink(const LinkSpec& s) {
  std::string b;
  // The bits are 0x1 for the item list, 0x2 for link information, 0x8 for the relative path, 0x10
  // for the working folder, 0x20 for arguments and 0x80 for two-byte strings. The "local path"
  // case has a base, a working folder and arguments, so its flags are 0x1|0x2|0x10|0x20 = 0x33.
  std::uint32_t flags = (s.idList ? 0x1 : 0) | (s.base.empty() ? 0 : 0x2) | (s.relative.empty() ? 0 : 0x8) |
                        (s.workingDir.empty() ? 0 : 0x10) | (s.arguments.empty() ? 0 : 0x20) | (s.unicode ? 0x80 : 0);
  le32(b, 0x4C);
  const unsigned char clsid[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  b.append(reinterpret_cast<const char*>(clsid), 16);
  le32(b, flags);
  // Zero padding up to 0x4C puts the item list at a fixed offset, which the damage test relies on
  // when it patches bytes.
  b.resize(0x4C, '\0');
  // This is the smallest item list: a 16-bit size of 4 followed by four bytes, six bytes in all.
  if (s.idList) {
    le16(b, 4);
    b += std::string("\x02\0\0\0", 4);
  }
  if (!s.base.empty()) {
    // The base path follows a 0x1C-byte header, and the suffix follows the base's terminating
    // zero. For base "C:\\Programas\\" (13 characters), suffixAt is 0x1C + 13 + 1 = 42, and with
    // "juego.exe" size is 42 + 9 + 1 = 52.
    const std::uint32_t header = 0x1C, baseAt = header, suffixAt = header + std::uint32_t(s.base.size()) + 1;
    const std::uint32_t size = suffixAt + std::uint32_t(s.suffix.size()) + 1;
    // After the six-byte item list, this size field starts at 0x4C + 6, where hugeInfo overwrites
    // its two low bytes.
    le32(b, size);
    le32(b, header);
    le32(b, 0x1);  // volume id and local base path
    le32(b, 0);    // volume id offset (unused here)
    le32(b, baseAt);
    le32(b, 0);
    le32(b, suffixAt);
    b += s.base + '\0' + s.suffix + '\0';
  }
  // Writes a 16-bit character count, then the text. In Unicode mode each byte is followed by a
  // zero byte, so the count stays in characters, not bytes.
  auto counted = [&](const std::string& text) {
    le16(b, std::uint32_t(text.size()));
    for (char c : text) {
      b.push_back(c);
      if (s.unicode) b.push_back('\0');
    }
  };
  // The counted strings follow in flag-bit order: relative path, working folder, then arguments.
  if (!s.relative.empty()) counted(s.relative);
  if (!s.workingDir.empty()) counted(s.workingDir);
  if (!s.arguments.empty()) counted(s.arguments);
  return b;
}

TEST(ShellLinks, TargetsArgumentsAndFolders) {
  struct Case {
    const char* what;
    LinkSpec parts;
    const char* target;
    const char* arguments;
    const char* workingDir;
  } cases[] = {
      {"local path", {"C:\\Programas\\", "juego.exe", "", "C:\\Programas", "-f"}, "C:\\Programas\\juego.exe", "-f",
       "C:\\Programas"},
      {"Unicode relative path only", {"", "", ".\\datos\\leer.txt", "", "", true}, ".\\datos\\leer.txt", "", ""},
      {"no item list", {"D:\\x.bat", "", "", "", "", false, false}, "D:\\x.bat", "", ""},
      {"local path wins over relative", {"C:\\a.exe", "", "..\\a.exe"}, "C:\\a.exe", "", ""},
  };
  for (const Case& c : cases) {
    const auto link = readShellLink(makeLink(c.parts));
    ASSERT_TRUE(link) << c.what;
    EXPECT_EQ(link->target, c.target) << c.what;
    EXPECT_EQ(link->arguments, c.arguments) << c.what;
    EXPECT_EQ(link->workingDir, c.workingDir) << c.what;
  }
}

TEST(ShellLinks, DamagedOrForeignBytesAreRefused) {
  const std::string good = makeLink({"C:\\Programas\\", "juego.exe", "", "", "-f"});
  std::string wrongClsid = good;
  // Offset 6 lies inside the 16-byte class identifier, which starts right after the 4-byte header
  // size.
  wrongClsid[6] = 'x';
  std::string hugeInfo = good;
  hugeInfo[0x4C + 6] = '\xff';  // the link information claims more bytes than there are
  hugeInfo[0x4C + 7] = '\x7f';
  // These inputs must be refused: an empty input, two foreign bytes, a header cut at 0x40, a
  // changed class identifier, and a shortcut that has arguments but no target path.
  const std::string cases[] = {"", "MZ", good.substr(0, 0x40), wrongClsid, makeLink({"", "", "", "", "-f"})};
  for (const std::string& c : cases) EXPECT_FALSE(readShellLink(c)) << c.size();
  // Cut anywhere, a shortcut reads what it still holds or nothing, never beyond its bytes.
  for (std::size_t n = 0; n < good.size(); ++n) readShellLink(good.substr(0, n));
  readShellLink(hugeInfo);
}

TEST(ShellLinks, TheLauncherStartsTheTarget) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString tool = dir.filePath("tool");
  QFile t(tool);
  ASSERT_TRUE(t.open(QIODevice::WriteOnly));
  t.write("#!/bin/sh\nexit 0\n");
  t.close();
  t.setPermissions(t.permissions() | QFileDevice::ExeOwner);
  auto writeLink = [&](const QString& name, const std::string& bytes) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), qint64(bytes.size()));
  };
  // The target is base "P:\\" plus suffix "tool", the working folder is "P:\\" and the argument is
  // "-a".
  writeLink("tool.lnk", makeLink({"P:\\", "tool", "", "P:\\", "-a"}));
  writeLink("loop.lnk", makeLink({"P:\\", "loop.lnk"}));
  writeLink("broken.lnk", "not a shortcut");
  LaunchContext ctx;
  ctx.containerFolder = dir.path();
  // Backslashes become slashes and a "P:/" prefix becomes the temporary folder, so "P:\\tool" maps
  // to dir/tool; any other path only has its slashes changed.
  ctx.hostPath = [&](const std::string& w) {
    std::string s = w;
    for (char& ch : s)
      if (ch == '\\') ch = '/';
    return s.rfind("P:/", 0) == 0 ? dir.filePath(QString::fromStdString(s.substr(3))) : QString::fromStdString(s);
  };
  const LaunchPlan plan = planLaunch("P:\\tool.lnk", "b", ctx);
  ASSERT_TRUE(plan.ok()) << plan.message << " " << plan.error;
  // The shortcut's own arguments come before the parameters passed to planLaunch.
  EXPECT_EQ(plan.argv, (std::vector<std::string>{tool.toStdString(), "-a", "b"}));
  // Canonical paths are compared, so two spellings of the same folder, such as one with a trailing
  // slash, count as equal.
  EXPECT_EQ(QDir(plan.workDir).canonicalPath(), QDir(dir.path()).canonicalPath());
  EXPECT_EQ(planLaunch("P:\\loop.lnk", "", ctx).message, 303);    // a shortcut to a shortcut
  EXPECT_EQ(planLaunch("P:\\broken.lnk", "", ctx).message, 303);
}

}  // namespace
}  // namespace rivaze::services
