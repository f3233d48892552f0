// The zoom request: scale texts, the option taken out of the arguments, the fitted factor.
#include "shell/command_line.h"
#include "shell/scaling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rivaze::shell;

namespace {

// Accepted values run from 1 to 4, and "fit" in any letter case gives 0.0. Being inside that range
// is not enough, since "1.3" is refused. Empty text, trailing characters and "nan" give no value.
TEST(Scaling, ScaleTexts) {
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {{"1", 1.0},          {"2", 2.0},          {"1.25", 1.25},        {"4", 4.0},
               {"fit", 0.0},        {"FIT", 0.0},        {"0.5", std::nullopt}, {"4.25", std::nullopt},
               {"1.3", std::nullopt}, {"", std::nullopt}, {"2x", std::nullopt}, {"nan", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(parseScale(c.text), c.value) << c.text;
}

TEST(Scaling, TheOptionLeavesTheArguments) {
  struct Case {
    std::vector<std::string> args, left;
    double scale;
  } cases[] = {
      {{"RIVaze5", "/R", "pub.pkg", "--scale", "2"}, {"RIVaze5", "/R", "pub.pkg"}, 2.0},
      {{"RIVaze5", "--scale=1.5", "/R", "pub.pkg", "/KPage2"}, {"RIVaze5", "/R", "pub.pkg", "/KPage2"}, 1.5},
      {{"RIVaze5", "/R", "pub.pkg", "--scale", "9"}, {"RIVaze5", "/R", "pub.pkg"}, 1.0},  // invalid: ignored
      {{"RIVaze5", "/R", "pub.pkg", "--scale", "fit"}, {"RIVaze5", "/R", "pub.pkg"}, 0.0},
      {{"RIVaze5", "/R", "pub.pkg"}, {"RIVaze5", "/R", "pub.pkg"}, 1.0},
  };
  // The variable is cleared so that only the command line decides these cases. The end of this
  // test shows the variable is used when no option is given.
  qunsetenv("FOLVANE_SCALE");
  for (Case& c : cases) {
    std::vector<char*> argv;
    for (std::string& a : c.args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = int(c.args.size());
    // The option is taken out in both its forms, "--scale v" and "--scale=v", and argc shrinks to
    // match. A refused value is still taken out, with 1.0 returned, and no option at all also
    // gives 1.0.
    EXPECT_EQ(takeScaleRequest(argc, argv.data()), c.scale) << c.args.back();
    std::vector<std::string> left(argv.begin(), argv.begin() + argc);
    EXPECT_EQ(left, c.left);
    // The terminating null must follow the remaining arguments down to their new end.
    EXPECT_EQ(argv[argc], nullptr);
  }
  // With no option on the command line, FOLVANE_SCALE supplies the factor, here 2.5.
  qputenv("FOLVANE_SCALE", "2.5");
  std::string a0 = "RIVaze5";
  char* one[] = {a0.data(), nullptr};
  int argc = 1;
  EXPECT_EQ(takeScaleRequest(argc, one), 2.5);
  qunsetenv("FOLVANE_SCALE");
}

// The zoom option may come first on the command line: the long-option check lets it through to
// the start-up, which takes it out.
TEST(Scaling, TheOptionPassesTheLongOptionCheck) {
  // No result lets start-up go on. A result, 2 here, ends it, as for "--scaled", which is not
  // taken as "--scale", and for an unknown option.
  struct Case {
    std::vector<std::string> args;
    std::optional<int> result;
  } cases[] = {
      {{"RIVaze5", "--scale", "2", "/R", "pub.pkg"}, std::nullopt},
      {{"RIVaze5", "--scale=fit", "/R", "pub.pkg"}, std::nullopt},
      {{"RIVaze5", "--compat", "pub.pkg"}, std::nullopt},
      {{"RIVaze5", "/R", "pub.pkg", "--scale", "2"}, std::nullopt},
      {{"RIVaze5", "--scaled", "2"}, 2},
      {{"RIVaze5", "--nothing"}, 2},
  };
  for (Case& c : cases) {
    std::vector<char*> argv;
    for (std::string& a : c.args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(handleLongOptions(int(c.args.size()), argv.data(), "0"), c.result) << c.args[1];
  }
}

TEST(Scaling, FitKeepsTheProportions) {
  // The smaller of the two ratios is taken, so the whole page fits: 1920/640 = 3 and 1080/480 =
  // 2.25 give 2.25, and 3840/800 = 4.8 and 2160/600 = 3.6 give 3.6. An empty page size gives 1.0.
  EXPECT_DOUBLE_EQ(fitScale({640, 480}, {1920, 1080}), 2.25);
  EXPECT_DOUBLE_EQ(fitScale({800, 600}, {3840, 2160}), 3.6);
  EXPECT_DOUBLE_EQ(fitScale({1024, 768}, {800, 600}), 1.0);  // never smaller than the original
  EXPECT_DOUBLE_EQ(fitScale({}, {1920, 1080}), 1.0);
}

}  // namespace
