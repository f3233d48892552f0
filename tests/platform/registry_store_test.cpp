#include "platform/registry_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace rivaze::platform;

namespace {

class RegistryStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
  QByteArray fileText(RegRoot r) {
    QFile f(store.fileOf(r));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  void writeFile(RegRoot r, const QByteArray& text) {
    QDir().mkpath(store.folder());
    QFile f(store.fileOf(r));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  QTemporaryDir tmp;
  RegistryStore store{tmp.path() + "/reg"};
};

RegValue text(std::string s) { return {RegValue::Text, std::move(s), 0}; }
RegValue integer(std::int32_t n) { return {RegValue::Integer, {}, n}; }
RegValue binary(std::string s) { return {RegValue::Binary, std::move(s), 0}; }

}  // namespace

TEST(RegistryRoots, NamesAndAbbreviations) {
  struct Case { const char* text; RegRoot root; } cases[] = {
      {"HKEY_LOCAL_MACHINE", RegRoot::LocalMachine}, {" hkey_local_machine ", RegRoot::LocalMachine},
      {"HKLM", RegRoot::LocalMachine},               {"HKEY_CLASSES_ROOT", RegRoot::ClassesRoot},
      {"hkcr", RegRoot::ClassesRoot},                {"HKEY_USERS", RegRoot::Users},
      {"HKEY_CURRENT_CONFIG", RegRoot::CurrentConfig}, {"HKEY_PERFORMANCE_DATA", RegRoot::PerformanceData},
      {"HKEY_DYN_DATA", RegRoot::DynData},           {"HKEY_CURRENT_USER", RegRoot::CurrentUser},
      {"HKCU", RegRoot::CurrentUser},                {"", RegRoot::CurrentUser},
      {"nonsense", RegRoot::CurrentUser}};
  for (auto c : cases) EXPECT_EQ(regRootFromName(c.text), c.root) << c.text;
}

TEST(RegistryKeys, PathsAreNormalised) {
  EXPECT_EQ(normalizeKeyPath("\\Software\\\\Foo\\"), "Software\\Foo");
  EXPECT_EQ(normalizeKeyPath(""), "");
  EXPECT_EQ(normalizeKeyPath("a/b"), "a/b");
}

TEST_F(RegistryStoreTest, TypedValuesSurviveAFreshStore) {
  const std::string awkward = "l\xednea 1\r\nl\xednea [2] = 100%\t";
  const std::string bytes("\x00\x01\xff=[", 5);
  ASSERT_TRUE(store.setValue(RegRoot::CurrentUser, "Software\\Test", "Name", text(awkward)));
  ASSERT_TRUE(store.setValue(RegRoot::CurrentUser, "software\\TEST", "count", integer(-42)));
  ASSERT_TRUE(store.setValue(RegRoot::CurrentUser, "Software\\Test", "Blob", binary(bytes)));
  ASSERT_TRUE(store.setValue(RegRoot::CurrentUser, "Software\\Test", "", text("default")));
  ASSERT_TRUE(store.setValue(RegRoot::LocalMachine, "Software\\Test", "Name", text("machine")));

  RegistryStore again(store.folder());
  EXPECT_EQ(again.value(RegRoot::CurrentUser, "SOFTWARE\\test", "NAME"), text(awkward));
  EXPECT_EQ(again.value(RegRoot::CurrentUser, "Software\\Test", "Count"), integer(-42));
  EXPECT_EQ(again.value(RegRoot::CurrentUser, "Software\\Test", "blob"), binary(bytes));
  EXPECT_EQ(again.value(RegRoot::CurrentUser, "Software\\Test", ""), text("default"));
  EXPECT_EQ(again.value(RegRoot::LocalMachine, "Software\\Test", "Name"), text("machine"));
  EXPECT_FALSE(again.value(RegRoot::CurrentUser, "Software\\Test", "missing"));
  EXPECT_FALSE(again.value(RegRoot::Users, "Software\\Test", "Name"));
  EXPECT_EQ(again.valueNames(RegRoot::CurrentUser, "Software\\Test").size(), 4u);
}

TEST_F(RegistryStoreTest, KeysParentsAndSubKeys) {
  ASSERT_TRUE(store.createKey(RegRoot::CurrentUser, "A\\B\\C"));
  ASSERT_TRUE(store.setValue(RegRoot::CurrentUser, "A\\D", "v", text("x")));
  EXPECT_TRUE(store.keyExists(RegRoot::CurrentUser, "a\\b"));
  EXPECT_TRUE(store.keyExists(RegRoot::CurrentUser, "A\\B\\C\\"));
  EXPECT_TRUE(store.keyExists(RegRoot::CurrentUser, ""));
  EXPECT_FALSE(store.keyExists(RegRoot::CurrentUser, "A\\BX"));
  EXPECT_FALSE(store.keyExists(RegRoot::CurrentUser, "B"));
  EXPECT_EQ(store.subKeys(RegRoot::CurrentUser, "A"), (std::vector<std::string>{"B", "D"}));
  ASSERT_TRUE(store.deleteValue(RegRoot::CurrentUser, "A\\D", "V"));
  EXPECT_FALSE(store.value(RegRoot::CurrentUser, "A\\D", "v"));
}

TEST_F(RegistryStoreTest, DamagedFileIsReadAsFarAsPossibleAndKept) {
  writeFile(RegRoot::CurrentUser,
            "RIVAZE REGISTRY 1\n"
            "sz orphan=before any key\n"
            "[Good]\n"
            "sz a=1\n"
            "dword n=12x\n"
            "hex b=0\n"
            "sz c=%zz\n"
            "weird line\n"
            "[Broken\n"
            "dword m=7\n"
            "[Good]\r\n"
            "dword n=99999999999\n"
            "expand e=%25TEMP%25\n");
  int damaged = 0;
  QFile f(store.fileOf(RegRoot::CurrentUser));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray raw = f.readAll();
  auto keys = RegistryStore::parse(std::string_view(raw.constData(), raw.size()), &damaged);
  EXPECT_EQ(damaged, 8);
  EXPECT_EQ(store.value(RegRoot::CurrentUser, "Good", "a"), text("1"));
  EXPECT_EQ(store.value(RegRoot::CurrentUser, "Good", "e"), (RegValue{RegValue::ExpandText, "%TEMP%", 0}));
  EXPECT_FALSE(store.value(RegRoot::CurrentUser, "Good", "n"));
  // The first write keeps the damaged original beside the new file.
  ASSERT_TRUE(store.setValue(RegRoot::CurrentUser, "Good", "new", text("v")));
  QStringList copies = QDir(store.folder()).entryList({"HKEY_CURRENT_USER.reg.damaged-*"});
  ASSERT_EQ(copies.size(), 1);
  QFile kept(store.folder() + "/" + copies[0]);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), raw);
  EXPECT_EQ(store.value(RegRoot::CurrentUser, "Good", "a"), text("1"));
  EXPECT_EQ(store.value(RegRoot::CurrentUser, "Good", "new"), text("v"));
}

TEST_F(RegistryStoreTest, SerializeThenParseIsIdentity) {
  std::vector<RegistryStore::Key> keys = {
      {"Soft\\[x]=y%", {{"n=a", text("a\nb\x7f")}, {"i", integer(INT32_MIN)}}},
      {"Other", {{"", binary(std::string("\0\0", 2))}}}};
  int damaged = -1;
  auto back = RegistryStore::parse(RegistryStore::serialize(keys), &damaged);
  EXPECT_EQ(damaged, 0);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].path, keys[0].path);
  EXPECT_EQ(back[0].values, keys[0].values);
  EXPECT_EQ(back[1].values, keys[1].values);
}

TEST_F(RegistryStoreTest, UnwritableFolderFailsWithoutLosingTheFile) {
  ASSERT_TRUE(store.setValue(RegRoot::CurrentUser, "K", "v", text("old")));
  QFile::setPermissions(store.folder(), QFile::ReadOwner | QFile::ExeOwner);
  QString error;
  bool ok = store.setValue(RegRoot::CurrentUser, "K", "v", text("new"), &error);
  QFile::setPermissions(store.folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  if (ok) GTEST_SKIP() << "running with rights that ignore folder permissions";
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(store.value(RegRoot::CurrentUser, "K", "v"), text("old"));
}

TEST_F(RegistryStoreTest, FolderThatIsAFileFailsClearly) {
  QFile blocker(tmp.path() + "/blocked");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.write("keep me");
  blocker.close();
  RegistryStore bad(tmp.path() + "/blocked");
  QString error;
  EXPECT_FALSE(bad.setValue(RegRoot::CurrentUser, "K", "v", text("x"), &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(registryScriptWrite(bad, "", "K\\v", "x").status, RegStatus::WriteFailed);
  ASSERT_TRUE(blocker.open(QIODevice::ReadOnly));
  EXPECT_EQ(blocker.readAll(), "keep me");
}

TEST_F(RegistryStoreTest, ScriptReadRules) {
  ASSERT_TRUE(store.setValue(RegRoot::CurrentUser, "Software\\App", "Count", integer(7)));
  ASSERT_TRUE(store.setValue(RegRoot::CurrentUser, "Software\\App", "Bin", binary(std::string("a\0b\0", 4))));
  ASSERT_TRUE(store.setValue(RegRoot::CurrentUser, "Software\\App", "Path", {RegValue::ExpandText, "%X%", 0}));
  ASSERT_TRUE(store.setValue(RegRoot::LocalMachine, "Software\\App", "Count", integer(1)));
  struct Case { const char* root; const char* path; RegStatus status; const char* text; } cases[] = {
      {"HKEY_CURRENT_USER", "Software\\App\\Count", RegStatus::Ok, "7"},
      {"unknown root", " Software\\App\\count ", RegStatus::Ok, "7"},   // other roots: current user
      {"HKEY_LOCAL_MACHINE", "Software\\App\\Count", RegStatus::Ok, "1"},
      {" hkey_local_machine ", "Software\\App\\Count", RegStatus::Ok, "1"},
      {"HKLM", "Software\\App\\Count", RegStatus::Ok, "7"},           // scripts name roots in full
      {"", "Software\\App\\Bin", RegStatus::Ok, "ab"},                  // zero bytes left out
      {"", "Software\\App\\Path", RegStatus::Ok, "%X%"},
      {"", "Software\\App\\Missing", RegStatus::Ok, ""},
      {"", "Software\\Nope\\Count", RegStatus::BadKey, ""},
      {"", "   ", RegStatus::NothingToDo, ""},
  };
  for (auto c : cases) {
    auto r = registryScriptRead(store, c.root, c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.text, c.text) << c.path;
  }
}

TEST_F(RegistryStoreTest, ScriptWriteKeepsTypesWhereDataFits) {
  ASSERT_TRUE(store.setValue(RegRoot::CurrentUser, "K", "i", integer(1)));
  ASSERT_TRUE(store.setValue(RegRoot::CurrentUser, "K", "j", integer(1)));
  ASSERT_TRUE(store.setValue(RegRoot::CurrentUser, "K", "z", integer(1)));
  ASSERT_TRUE(store.setValue(RegRoot::CurrentUser, "K", "b", binary("xy")));
  ASSERT_TRUE(store.setValue(RegRoot::CurrentUser, "K", "e", binary("xy")));
  struct Case { const char* path; const char* data; RegValue expect; } cases[] = {
      {"K\\i", "42", integer(42)},
      {"K\\j", "4.5", text("4.5")},                     // not a whole number: written as text
      {"K\\z", "", integer(0)},
      {"K\\b", "abc", binary("abc")},
      {"K\\e", "", binary(std::string(1, '\0'))},
      {"K\\new", "12", text("12")},                     // new values are text
      {"New\\Deep\\Key\\v", "x", text("x")},            // missing keys are created
  };
  for (auto c : cases) {
    auto r = registryScriptWrite(store, "HKCU", c.path, c.data);
    ASSERT_EQ(r.status, RegStatus::Ok) << c.path;
    std::string p = c.path;
    auto cut = p.rfind('\\');
    EXPECT_EQ(store.value(RegRoot::CurrentUser, p.substr(0, cut), p.substr(cut + 1)), c.expect) << c.path;
  }
  EXPECT_EQ(registryScriptWrite(store, "", "", "x").status, RegStatus::NothingToDo);
}
