// File names of objects: trimmed, variables replaced, embedded names mapped in test runs,
// a leading "!" dropped.
#include "pages_fixture.h"

#include "objects/file_names.h"
#include "publication/memory_files.h"
#include "script/host.h"
#include "script/runtime.h"
#include "script/variables.h"

using namespace rivaze;
using namespace rivaze::objects;

namespace {

// A host that may be in a test run.
struct TestRunHost : script::ScriptHost {
  // Set by the case loop before each call, so one host answers both ways; embedded names are
  // expected to map only while this is true.
  bool testing = false;
  bool testRun() const override { return testing; }
};

}  // namespace

// The cases expect these steps. Names are trimmed of spaces and tabs. Variable names match in any
// case ("[FOLDER]"). Only one leading "!" is dropped, after trimming: "  !!two.jpg" gives
// "!two.jpg". Blank input gives an empty name, and so does a lone "!".
TEST(FileNames, TrimSubstituteMapAndDropTheMark) {
  rivaze::testing::ensureApp();
  script::ScriptRuntime rt;
  ImageCache images;
  const ObjectContext ctx{rt, images};
  rt.vars().set("[folder]", "C:\\Pics");
  rt.vars().set("[which]", "embedded:\\\\\\logo.png");
  TestRunHost host;
  rt.setHost(&host);
  auto files = std::make_shared<shell::MemoryFiles>();
  files->setTestRun(true);
  // Only this exact name maps: "EMBEDDED:...other.png" stays as given. "[which]" maps because its
  // value is this name, so substitution runs before mapping.
  files->addStandIn("embedded:\\\\\\logo.png", "/Work/logo.png");
  rt.setFiles(files);
  struct Case { const char* given; bool testRun; const char* resolved; };
  const Case cases[] = {
      {"  photo.jpg \t", false, "photo.jpg"},
      {"[folder]\\a.png", false, "C:\\Pics\\a.png"},
      {"[FOLDER]\\a.png", false, "C:\\Pics\\a.png"},
      {"!photo.jpg", false, "photo.jpg"},
      {"  !!two.jpg", false, "!two.jpg"},
      {"embedded:\\\\\\logo.png", false, "embedded:\\\\\\logo.png"},
      {"embedded:\\\\\\logo.png", true, "/Work/logo.png"},
      {"EMBEDDED:\\\\\\other.png", true, "EMBEDDED:\\\\\\other.png"},
      {"[which]", true, "/Work/logo.png"},
      {"", false, ""},
      {"   ", true, ""},
      {"!", false, ""},
  };
  for (const Case& c : cases) {
    host.testing = c.testRun;
    EXPECT_EQ(resolveFileName(ctx, c.given), c.resolved) << "'" << c.given << "'";
  }
  // host and files are declared after rt, so they would go first; detaching them leaves rt
  // pointing at neither once they are gone.
  rt.setHost(nullptr);
  rt.setFiles(nullptr);
}
