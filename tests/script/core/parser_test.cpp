// Script lines: classification, splitting and the preparation of parameters by kind.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "fake_host.h"
#include "script/parser.h"

namespace rivaze::script::test {
namespace {

// Each line gets a kind and an upper-cased first word, with the case kept only in a label's own
// text. "ElseIf" is classed as a command, not a keyword.
TEST(Parser, Classification) {
  struct Case { const char* line; LineKind kind; const char* word; Keyword kw; };
  const Case cases[] = {
      {"", LineKind::Empty, "", Keyword::None},
      {"    \t ", LineKind::Empty, "", Keyword::None},
      {". a comment \"with quotes", LineKind::Comment, ".", Keyword::None},
      {"   .indented comment", LineKind::Comment, ".INDENTED", Keyword::None},
      {":MyLabel", LineKind::Label, ":MYLABEL", Keyword::None},
      {"else", LineKind::Keyword, "ELSE", Keyword::Else},
      {"  EndIf   trailing words", LineKind::Keyword, "ENDIF", Keyword::EndIf},
      {"EndWhile", LineKind::Keyword, "ENDWHILE", Keyword::EndWhile},
      {"endloop", LineKind::Keyword, "ENDLOOP", Keyword::EndLoop},
      {"DebugOff", LineKind::Keyword, "DEBUGOFF", Keyword::DebugOff},
      {"DEBUGON", LineKind::Keyword, "DEBUGON", Keyword::DebugOn},
      {"   GotoNextPage", LineKind::Command, "GOTONEXTPAGE", Keyword::None},
      {"GotoNextPage  .note", LineKind::Command, "GOTONEXTPAGE", Keyword::None},
      {"SetVar\"[x]\" \"1\"", LineKind::Command, "SETVAR", Keyword::None},
      {"ElseIf", LineKind::Command, "ELSEIF", Keyword::None},
  };
  for (const Case& c : cases) {
    ParsedLine pl = parseLine(c.line);
    EXPECT_EQ(pl.kind, c.kind) << c.line;
    // An empty line has no word to compare.
    if (c.kind != LineKind::Empty) EXPECT_EQ(pl.word, c.word) << c.line;
    EXPECT_EQ(pl.keyword, c.kw) << c.line;
  }
  // The label text drops the colon and trailing blanks and keeps its case.
  EXPECT_EQ(parseLine(":MyLabel  ").label, "MyLabel");
  // commandWord keeps the case and stops at the first blank.
  EXPECT_EQ(commandWord("AlertBox \"a\" \"b\""), "AlertBox");
}

TEST(Parser, Splitting) {
  struct Case { const char* line; int count; std::vector<std::string> params; bool missing; };
  // Only quoted texts count as parameters: words outside quotes are ignored, and two quotes back
  // to back still separate parameters. An unclosed quote sets missingQuote and keeps only the
  // parameters before it. At most 10 parameters are kept, and a "[#34]" code stays as written.
  const Case cases[] = {
      {"SetVar \"[x]\" \"a b\"", 2, {"[x]", "a b"}, false},
      {"SetVar \"[x]\"\"a b\"", 2, {"[x]", "a b"}, false},
      {"AlertBox \"\" \"\"", 2, {"", ""}, false},
      {"GotoNextPage", 0, {}, false},
      {"X junk \"a\" more junk \"b\" tail", 2, {"a", "b"}, false},
      {"AlertBox \"Title\" \"oops", 1, {"Title"}, true},
      {"Call \"1\" \"2\" \"3\" \"4\" \"5\" \"6\" \"7\" \"8\" \"9\" \"10\" \"11", 10,
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, false},
      {"Call \"1\"\"2\"\"3\"\"4\"\"5\"\"6\"\"7\"\"8\"\"9\"\"10\"\"11\"\"12\"", 10,
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, false},
      {"X \"it's [#34]fine[#34]\"", 1, {"it's [#34]fine[#34]"}, false},
  };
  for (const Case& c : cases) {
    SplitLine s = splitParameters(c.line);
    EXPECT_EQ(s.count, c.count) << c.line;
    EXPECT_EQ(s.missingQuote, c.missing) << c.line;
    for (std::size_t i = 0; i < c.params.size(); ++i) EXPECT_EQ(s.p[i], c.params[i]) << c.line << " #" << i;
    // Every slot past the expected parameters must be empty, up to the fixed 10.
    for (std::size_t i = c.params.size(); i < 10; ++i) EXPECT_TRUE(s.p[i].empty()) << c.line << " #" << i;
  }
}

TEST(Parser, CountCheckThroughRunLine) {
  Fixture f;
  // SetVar takes exactly 2 parameters, so both 3 and 1 are rejected with the same message,
  // converted to the runtime's code page by cp.
  EXPECT_EQ(runLine(f.rt, "SetVar \"[x]\" \"1\" \"2\""), cp("Esta acción requiere 2 parámetro(s)."));
  EXPECT_EQ(runLine(f.rt, "SetVar \"[x]\""), cp("Esta acción requiere 2 parámetro(s)."));
  EXPECT_EQ(runLine(f.rt, "SetVar \"[x]\" \"1\""), "");
  EXPECT_EQ(f.get("x"), "1");
  EXPECT_EQ(runLine(f.rt, "Nonsense \"a\""), "unknown command");
}

// One preparation case: input text, parameter kind code, whether to evaluate, expected text and
// expected literal flag.
struct PrepCase {
  const char* in;
  int kind;
  bool evaluate;
  const char* out;
  bool literal;
};

TEST(Parser, PreparationByKind) {
  Fixture f;
  f.vars().set("n", "4");
  f.vars().set("t", "hello");
  f.vars().set("bang", "!x");
  f.vars().set("i", "2");
  f.vars().set("dir", "C:\\data\\");
  // Worked cases with n = 4: "[n]*2" gives 8 when evaluated and "4*2" when not. "2024-01-05" as a
  // mixed kind is evaluated as a sum, giving 2018. "[bang]" gives "x" and sets the literal flag,
  // because the substituted value starts with "!".
  const PrepCase cases[] = {
      // Text kinds: substitution and the literal mark.
      {"a [t] b", 1, true, "a hello b", false},
      {"!lit [t]", 2, true, "lit hello", true},
      {"[bang]", 1, true, "x", true},
      {"[undefined]", 1, true, "", false},
      {"!", 1, true, "", true},
      // Number: numeric substitution, evaluation, literal.
      {"[n]*2", 3, true, "8", false},
      {"!3+4", 3, true, "3+4", true},
      {"3+", 3, true, "3+", false},
      {"1/0", 3, true, "Error", false},
      {"[undefined]", 3, true, "0", false},
      {"[n]*2", 3, false, "4*2", false},
      {"-12.5", 3, true, "-12.5", false},
      {"7", 3, true, "7", false},
      // Mixed: evaluated unless literal; absent variables read empty.
      {"2024-01-05", 4, true, "2018", false},
      {"!2024-01-05", 4, true, "2024-01-05", true},
      {"[undefined]", 4, true, "", false},
      {"abc", 4, true, "abc", false},
      // Variable: name mode, "!" kept.
      {"[a[i]]", 6, true, "a2", false},
      {"[x]", 6, true, "x", false},
      {"!x", 6, true, "!x", false},
      // ObjName / MenuItem: substitution only.
      {"!Btn[i]", 8, true, "!Btn2", false},
      {"Menu [t]", 9, true, "Menu hello", false},
      // DataFile: reduced to its name part unless substituted or literal.
      {"C:\\data\\list.txt", 7, true, "list.txt", false},
      {"sub/dir/list.txt", 7, true, "list.txt", false},
      {"  [dir]list.txt  ", 7, true, "C:\\data\\list.txt", false},
      {"!C:\\data\\list.txt", 7, true, "C:\\data\\list.txt", true},
      // FileName: substituted and trimmed.
      {"  [dir]logo.png ", 5, true, "C:\\data\\logo.png", false},
  };
  for (const PrepCase& c : cases) {
    std::string p = c.in;
    // The return value is the literal flag; the text is rewritten in place.
    bool lit = prepareParameter(f.rt, p, c.kind, c.evaluate);
    EXPECT_EQ(p, c.out) << "kind " << c.kind << " '" << c.in << "'";
    EXPECT_EQ(lit, c.literal) << "kind " << c.kind << " '" << c.in << "'";
  }
}

// The run loop prepares cached lines through plans of their raw texts; every text and kind
// must come out exactly as the scan of the text gives it, plan or not.
TEST(Parser, PlannedPreparationMatchesTheTextScan) {
  // Compares two paths for every listed text: prepareParameterFrom, which works from a plan
  // computed once, and prepareParameter, which scans the text each time.
  Fixture f;
  f.vars().set("n", "4");
  f.vars().set("Empty", "");
  // Declared with an empty value, so a name that exists but is empty can be compared with one that
  // does not exist.
  ASSERT_TRUE(f.vars().declare("[Typed]", "String", "", false));  // an entry whose value is empty
  f.vars().set("t", "hello");
  f.vars().set("bang", "!x");
  f.vars().set("i", "2");
  f.vars().set("a2", "deep");
  f.vars().set("dir", "C:\\data\\");
  f.vars().set("expr", "3*[n]");
  f.vars().set("D\xe9j\xe0", "accented");
  const char* texts[] = {
      "", "plain", "12", "!lit", "[n]", "[N]", "[t]", "[bang]", "[undefined]", "[empty]", "[typed]", "[]",
      "[[n]]", "[a[i]]", "[n", "n]", "]n[", "[n]]", "[[n]", " [n] ", "[n]*2", "x[t]y", "[n][i]",
      "[#65]", "[#300]", "[expr]", "[dir]list.txt", "[D\xC9J\xC0]", "[d\xe9j\xe0]", "[a b]", "[!n]", "!",
      "[i]+1", "[n]-[i]", " -1.5 ", "-", "1-2", "1,5", "1,5*2", ". ", "007", "--1", "1e5", "1 000",
      "list.txt", "C:\\data\\list.txt", "a]b[t]", "[t]]y", "[t][", "[]x[t]", "[ [t] ]", "[t]-[N]+[#66]",
      "[undefined]+[typed]", "[bang][t]",
  };
  // Both decimal symbols are tried, because whether a text counts as a plain number depends on the
  // symbol.
  for (const char* symbol : {".", ","}) {
    f.rt.setDecimalSymbol(symbol);
    for (const char* text : texts) {
      // The plan is built once per text and reused for all 11 kinds and both evaluate settings.
      const ParamPlan plan = planParameter(text);
      for (int kind = 0; kind <= 10; ++kind) {
        for (bool evaluate : {false, true}) {
          std::string scanned = text;
          const bool scannedLiteral = prepareParameter(f.rt, scanned, kind, evaluate);
          // The output starts with unrelated text, so any case that fails to overwrite it shows up
          // as a mismatch.
          std::string planned = "old contents";
          const bool plannedLiteral = prepareParameterFrom(f.rt, text, planned, kind, evaluate, plan);
          EXPECT_EQ(planned, scanned) << "'" << text << "' kind " << kind << " evaluate " << evaluate
                                      << " symbol " << symbol;
          EXPECT_EQ(plannedLiteral, scannedLiteral) << "'" << text << "' kind " << kind;
        }
      }
    }
  }
}

// Every text of up to four characters over brackets, names, digits and signs: planned and
// scanned preparation agree for every kind.
TEST(Parser, PlannedPreparationMatchesTheTextScanForAllShortTexts) {
  Fixture f;
  f.vars().set("n", "4");
  f.vars().set("i", "-1");
  // n4 holds a bracketed name, so texts such as "[n[n]]" or "[n]4" feed a value that itself looks
  // like a reference.
  f.vars().set("n4", "[i]");
  constexpr std::string_view kAlphabet = "[]ni1-+!";
  std::vector<std::string> texts{""};
  // Each round extends only the texts added in the previous round: 1 + 8 + 64 + 512 + 4096 = 4681
  // texts.
  for (std::size_t begin = 0, length = 1; length <= 4; ++length) {
    const std::size_t end = texts.size();
    for (std::size_t t = begin; t < end; ++t)
      for (char c : kAlphabet) texts.push_back(texts[t] + c);
    begin = end;
  }
  int mismatches = 0;
  for (const std::string& text : texts) {
    const ParamPlan plan = planParameter(text);
    for (int kind = 0; kind <= 10; ++kind) {
      for (bool evaluate : {false, true}) {
        std::string scanned = text;
        const bool scannedLiteral = prepareParameter(f.rt, scanned, kind, evaluate);
        std::string planned;
        const bool plannedLiteral = prepareParameterFrom(f.rt, text, planned, kind, evaluate, plan);
        if (planned != scanned || plannedLiteral != scannedLiteral) {
          ADD_FAILURE() << "'" << text << "' kind " << kind << ": '" << planned << "' against '" << scanned << "'";
          // Reporting stops on the 11th mismatch to keep the output short.
          if (++mismatches > 10) return;
        }
      }
    }
  }
}

TEST(Parser, ParameterPlans) {
  struct Case { const char* text; bool bracket; bool wholeName; bool plainNumber; bool pieced; };
  // bracket marks any '['. wholeName marks a single bracketed name without nested brackets.
  // plainNumber holds for the empty text and for a number that has no leading blank. pieced marks
  // texts split into name and plain-text pieces; nested brackets, as in "[a[i]]", are never
  // pieced.
  const Case cases[] = {
      {"", false, false, true, false},        {"x]", false, false, false, false},
      {"[x]", true, true, false, false},      {"[]", true, false, false, true},
      {"[a[i]]", true, false, false, false},  {"[x]y", true, false, false, true},
      {"y[x]", true, false, false, true},     {"[x][y]", true, false, false, true},
      {"[x", true, false, false, true},       {" [x]", true, false, false, true},
      {"[a b]", true, true, false, false},    {"[x]]", true, false, false, true},
      {"x[y[z]]", true, false, false, false}, {"[x]+[y[z]]", true, false, false, false},
      {"1000000", false, false, true, false}, {"-1.5 ", false, false, true, false},
      {" -1.5", false, false, false, false},  {"1-2", false, false, false, false},
      {"1,5", false, false, false, false},    {"!5", false, false, false, false},
      {"1e5", false, false, false, false},
  };
  for (const Case& c : cases) {
    ParamPlan plan = planParameter(c.text);
    EXPECT_EQ(plan.bracket, c.bracket) << c.text;
    EXPECT_EQ(plan.wholeName, c.wholeName) << c.text;
    EXPECT_EQ(plan.plainNumber, c.plainNumber) << c.text;
    EXPECT_EQ(plan.pieced, c.pieced) << c.text;
  }
  // "[i]+1": the name with its hash, then the run.
  ParamPlan sum = planParameter("[i]+1");
  ASSERT_EQ(sum.pieces.size(), 2u);
  EXPECT_TRUE(sum.pieces[0].name);
  EXPECT_EQ(sum.pieces[0].start, 1u);
  EXPECT_EQ(sum.pieces[0].length, 1u);
  EXPECT_FALSE(sum.pieces[1].name);
  EXPECT_EQ(sum.pieces[1].start, 3u);
  EXPECT_EQ(sum.pieces[1].length, 2u);
}

// Resolves file parameters of kinds 5 and 10 against the registered files. A bare name matching a
// registered entry becomes its full path, while an absolute path, a literal or an unknown name is
// left as it is.
TEST(Parser, FileNamesAndEmbeddedFiles) {
  Fixture f;
  f.files->addEntry("D:\\author\\pics\\logo.png", "");
  // In test-run mode an embedded name becomes the path registered with addStandIn, for kinds 5 and
  // 7, while outside test-run mode it stays as written.
  f.files->setTestRun(true);
  f.files->addStandIn("embedded:\\\\\\song.mp3", "/tool/song.mp3");
  f.vars().set("PubFile", "embedded:\\\\\\song.mp3");
  struct Case { const char* in; int kind; bool testRun; const char* out; };
  const Case cases[] = {
      {"logo.png", 5, false, "D:\\author\\pics\\logo.png"},
      {"logo.png", 10, false, "D:\\author\\pics\\logo.png"},
      {"C:\\logo.png", 5, false, "C:\\logo.png"},
      {"!logo.png", 5, false, "logo.png"},
      {"other.png", 5, false, "other.png"},
      {"logo.png", 1, false, "logo.png"},
      {"[PubFile]", 5, false, "embedded:\\\\\\song.mp3"},
      {"[PubFile]", 5, true, "/tool/song.mp3"},
      {"[PubFile]", 7, true, "/tool/song.mp3"},
  };
  for (const Case& c : cases) {
    f.host.testRunMode = c.testRun;
    std::string p = c.in;
    prepareParameter(f.rt, p, c.kind, true);
    EXPECT_EQ(p, c.out) << c.in << " kind " << c.kind;
  }
}

TEST(Parser, PlainNumbers) {
  struct Case { const char* text; const char* sym; bool plain; };
  // Blanks between digits are allowed; a comma counts as the decimal mark only when it is the
  // symbol in use; doubled signs, a sign inside the number and exponents are rejected.
  const Case cases[] = {
      {"12", ".", true}, {"-1.5", ".", true}, {"1 000", ".", true}, {"1,5", ",", true},
      {"1,5", ".", false}, {"--1", ".", false}, {"1-2", ".", false}, {"1e5", ".", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isPlainNumber(c.text, c.sym), c.plain) << c.text;
}

TEST(Parser, DecimalSymbolInPreparation) {
  Fixture f;
  // With a comma symbol, "1,5*2" is evaluated as 1.5 times 2, giving 3.
  f.rt.setDecimalSymbol(",");
  std::string p = "1,5*2";
  prepareParameter(f.rt, p, kKindNumber, true);
  EXPECT_EQ(p, "3");
  p = "1,5";
  prepareParameter(f.rt, p, kKindNumber, true);
  // A plain number with the comma symbol keeps its own form rather than being rewritten.
  EXPECT_EQ(p, "1,5");
}

}  // namespace
}  // namespace rivaze::script::test
