// The variable store: substitution, names, the set operation, locals, types, arrays and
// variable files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fake_host.h"
#include "script/messages.h"

namespace rivaze::script::test {
namespace {

TEST(Substitution, Modes) {
  Fixture f;
  f.vars().set("a", "1");
  f.vars().set("arr1", "x");
  f.vars().set("sp ace", "blank");
  struct Case { const char* in; SubstMode mode; std::string out; };
  // Inner groups are replaced first, so [arr[a]] reads arr1. An undefined name gives "" in Text
  // mode and "0" in Numeric mode, an empty group vanishes, a stray "]" ends the text and an
  // unclosed group drops everything from it on. Name mode yields the outer name, not its value.
  // [#n] gives the byte n: 300 gives 0xFF, while a non-number or a negative number gives a NUL.
  const Case cases[] = {
      {"[a]+[a]", SubstMode::Text, "1+1"},
      {"[arr[a]]", SubstMode::Text, "x"},
      {"[b]", SubstMode::Text, ""},
      {"[b]", SubstMode::Numeric, "0"},
      {"[b]+[a]", SubstMode::Numeric, "0+1"},
      {"v[]w", SubstMode::Text, "vw"},
      {"p]q", SubstMode::Text, "p"},
      {"[a", SubstMode::Text, ""},
      {"x[a", SubstMode::Text, "x"},
      {"[arr[a]]", SubstMode::Name, "arr1"},
      {"[a]", SubstMode::Name, "a"},
      {"[arr[b]]", SubstMode::Text, ""},
      {"[arr[b]]", SubstMode::Numeric, "0"},   // [b] is "0" in numeric mode: arr0 is absent
      {"[A]", SubstMode::Text, "1"},
      {"[sp ace]", SubstMode::Text, "blank"},
      {"no brackets", SubstMode::Text, "no brackets"},
      {"[[a]]", SubstMode::Text, ""},          // the variable named "1" does not exist
      {"[#34]hi[#34]", SubstMode::Text, "\"hi\""},
      {"[#65]", SubstMode::Text, "A"},
      {"[#300]", SubstMode::Text, "\xff"},
      {"[#x]", SubstMode::Text, std::string(1, '\0')},
      {"[#-5]", SubstMode::Text, std::string(1, '\0')},
      {"[#13][#10]", SubstMode::Text, "\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(f.vars().substitute(c.in, c.mode), c.out) << c.in;
}

TEST(Substitution, DeepNestingAndLongTexts) {
  Fixture f;
  f.vars().set("v", "ok");
  // A million nested groups neither recurse nor crash.
  std::string deep(1000000, '[');
  deep += "v";
  deep += std::string(1000000, ']');
  EXPECT_EQ(f.vars().substitute(deep, SubstMode::Text), "");
  std::string open(1000000, '[');
  // A million unclosed groups also give "".
  EXPECT_EQ(f.vars().substitute(open, SubstMode::Text), "");
  // Many references in one long text.
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "[v] ";
  std::string out = f.vars().substitute(text, SubstMode::Text);
  // 100000 copies of "ok " make 300000 bytes.
  EXPECT_EQ(out.size(), 300000u);
  EXPECT_EQ(out.substr(0, 6), "ok ok ");
  // A value is not substituted again.
  f.vars().set("w", "[#65]");
  // setResolved stores "[v]" as written, and a substituted value is not scanned again, so "[w]"
  // reads "[v]" rather than "ok".
  f.vars().setResolved("w", "[v]");
  EXPECT_EQ(f.vars().substitute("[w]", SubstMode::Text), "[v]");
}

// The plain machine of the substitution rule, one character at a time: a model for the
// store's substitution, which reads simple groups straight from the text.
std::string modelSubstitute(VariableStore& v, std::string_view text, SubstMode mode) {
  std::string out;
  // Each "[" opens a buffer on this stack and each "]" closes the innermost one; groups still open
  // at the end are dropped, since only out is returned.
  std::vector<std::string> groups;
  for (char c : text) {
    if (c == '[') {
      groups.emplace_back();
    } else if (c == ']') {
      // A "]" with no open group ends the whole text, so "p]q" gives "p".
      if (groups.empty()) break;
      std::string name = std::move(groups.back());
      groups.pop_back();
      // An empty group adds nothing anywhere, so "v[]w" gives "vw".
      if (name.empty()) continue;
      const bool numeric = mode == SubstMode::Numeric;
      // A nested group always adds the value, even in Name mode; only the outermost group yields
      // its name there.
      if (!groups.empty()) groups.back() += v.get(name, numeric);
      else out += mode == SubstMode::Name ? name : v.get(name, numeric);
    } else if (groups.empty()) {
      out.push_back(c);
    } else {
      groups.back().push_back(c);
    }
  }
  return out;
}

TEST(Substitution, AgreesWithThePlainMachine) {
  Fixture f;
  auto& v = f.vars();
  for (auto [n, val] : {std::pair{"a", "1"}, {"a1", "x"}, {"1", "[a]"}, {"ra", "r]"}, {"x", "a"}, {"a a", "sp"}})
    v.setResolved(n, val);
  const char alphabet[] = "[]a1x r";
  unsigned seed = 7;
  // A linear congruential step with a fixed seed, so every run sees the same texts; the low 8 bits
  // are shifted out before the remainder is taken.
  auto next = [&seed](unsigned m) { return seed = seed * 1103515245u + 12345u, (seed >> 8) % m; };
  for (int round = 0; round < 30000; ++round) {
    std::string text;
    // Lengths run from 0 to 13 over seven characters; sizeof minus 1 keeps the terminating NUL
    // out.
    for (unsigned len = next(14); len > 0; --len) text.push_back(alphabet[next(sizeof alphabet - 1)]);
    for (SubstMode mode : {SubstMode::Text, SubstMode::Numeric, SubstMode::Name})
      ASSERT_EQ(v.substitute(text, mode), modelSubstitute(v, text, mode))
          << "text '" << text << "' mode " << static_cast<int>(mode);
  }
}

// The same with texts of up to 40 bytes, so that brackets fall at every place of the eight-byte
// words the search reads, and with whole-text groups around names of every length.
TEST(Substitution, LongTextsAgreeWithThePlainMachine) {
  Fixture f;
  auto& v = f.vars();
  for (auto [n, val] : {std::pair{"a", "1"}, {"a1", "x"}, {"1", "[a]"}, {"ra", "r]"}, {"x", "a"}, {"a a", "sp"},
                        {"xxxxxxxxxxxxxxx", "long"}, {"aaaaaaaa", "eight"}})
    v.setResolved(n, val);
  const char alphabet[] = "[]a1x rrrrxxxx";
  unsigned seed = 11;
  auto next = [&seed](unsigned m) { return seed = seed * 1103515245u + 12345u, (seed >> 8) % m; };
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // Lengths here run from 0 to 40.
    for (unsigned len = next(41); len > 0; --len) text.push_back(alphabet[next(sizeof alphabet - 1)]);
    // Every fourth text becomes one whole group around its first 0 to 19 characters, which covers
    // names of every length, the 8- and 15-byte names set above included.
    if (round % 4 == 0) text = "[" + text.substr(0, next(20)) + "]";
    for (SubstMode mode : {SubstMode::Text, SubstMode::Numeric, SubstMode::Name})
      ASSERT_EQ(v.substitute(text, mode), modelSubstitute(v, text, mode))
          << "text '" << text << "' mode " << static_cast<int>(mode);
  }
}

// The reference a change is reported under is the name with every code-page letter made a
// capital, for names of every length around the eight-byte words and letters in every place.
TEST(SetOperation, ChangeReferencesAreCapitals) {
  Fixture f;
  // Letters with their capitals, plus neighbours: "`", "{" and "@" sit next to the ASCII letter
  // ranges and must stay as they are. The high-byte pairs follow the code page, and one high byte
  // maps to itself.
  const std::pair<char, char> letters[] = {{'a', 'A'}, {'z', 'Z'}, {'q', 'Q'}, {'`', '`'}, {'{', '{'}, {'@', '@'},
                                           {'\xe0', '\xc0'}, {'\x9a', '\x8a'}, {'\xff', '\x9f'}, {'\xf7', '\xf7'}};
  for (std::size_t n = 1; n <= 20; ++n)
    for (std::size_t at = 0; at < n; ++at)
      for (const auto& [small, capital] : letters) {
        std::string name(n, 'm'), reference = "[" + std::string(n, 'M') + "]";
        name[at] = small;
        // The reference is the name in capitals inside brackets, so the changed byte sits at
        // position at + 1.
        reference[at + 1] = capital;
        f.host.changes.clear();
        f.vars().set(name, "v");
        ASSERT_EQ(f.host.changes.size(), 1u);
        EXPECT_EQ(f.host.changes[0].first, reference) << n << " at " << at << " " << int(small);
        // Deleting keeps the store empty, so each set is a creation that is announced exactly
        // once.
        f.vars().set(name, "");
      }
}

TEST(Names, NormaliseAndResolve) {
  struct Case { const char* in; const char* out; };
  const Case norm[] = {
      {"", ""}, {"x", "[x]"}, {"[x]", "[x]"}, {"[x", "[x]"}, {"x]", "[x]"},
      {"[a[i]", "[a[i]]"}, {"x]]", "[[x]]"}, {"a[b", "[a[b]]"},
  };
  // Normalising adds what is missing: a bare name is wrapped, an unclosed "[" gets its "]" and
  // each unmatched "]" gets a "[" in front, so "x]]" becomes "[[x]]".
  for (const Case& c : norm) EXPECT_EQ(VariableStore::normalise(c.in), c.out) << c.in;
  Fixture f;
  f.vars().set("i", "3");
  f.vars().set("arr3", "three");
  const Case res[] = {{"[x]", "x"}, {"x", "x"}, {"[arr[i]]", "arr3"}, {"arr[i]", "arr3"}, {"", ""}, {"[]", ""}};
  // resolve drops the outer brackets and substitutes inner groups, so "arr[i]" with i = 3 gives
  // arr3; an empty name or empty brackets give "".
  for (const Case& c : res) EXPECT_EQ(f.vars().resolve(c.in), c.out) << c.in;
  EXPECT_EQ(f.vars().valueOf("arr[i]"), "three");
  EXPECT_EQ(f.vars().valueOf("[i]"), "3");
}

TEST(SetOperation, Outcomes) {
  Fixture f;
  auto& v = f.vars();
  // Empty on an undefined variable creates nothing.
  v.set("[x]", "");
  EXPECT_FALSE(v.exists("x"));
  // A new value is appended and announced in capitals.
  f.host.changes.clear();
  v.set("[Count]", "5");
  ASSERT_EQ(f.host.changes.size(), 1u);
  // The change is announced as the bracketed name in capitals, with the new value.
  EXPECT_EQ(f.host.changes[0], (std::pair<std::string, std::string>("[COUNT]", "5")));
  EXPECT_EQ(f.get("COUNT"), "5");
  // The same value: nothing happens, nothing is sent.
  f.host.changes.clear();
  // The name matches "Count" through case folding and the value is unchanged, so nothing is
  // announced.
  v.set("count", "5");
  EXPECT_TRUE(f.host.changes.empty());
  // Case counts for values.
  v.set("count", "A");
  v.set("count", "a");
  // "A" followed by "a" gives two changes: values compare with case, unlike names.
  EXPECT_EQ(f.host.changes.size(), 2u);
  // Empty deletes a plain variable and announces it.
  f.host.changes.clear();
  v.set("[count]", "");
  EXPECT_FALSE(v.exists("count"));
  EXPECT_EQ(f.host.changes.at(0), (std::pair<std::string, std::string>("[COUNT]", "")));
  // A deleted variable reads "0" in numeric mode.
  EXPECT_EQ(v.get("count", true), "0");
  // Indirect names.
  v.set("i", "2");
  v.set("[a[i]]", "v");
  EXPECT_EQ(f.get("a2"), "v");
  EXPECT_EQ(v.valueOf("[a[i]]"), "v");
  // Names are arbitrary bytes.
  v.setResolved(std::string("n\x01\xff", 3), std::string("\0v", 2));
  EXPECT_EQ(v.get(std::string("N\x01\xff", 3)), std::string("\0v", 2));
}

TEST(SetOperation, StoreOrderSurvivesDeletion) {
  Fixture f;
  auto& v = f.vars();
  for (const char* n : {"a", "b", "c", "d"}) v.set(n, n);
  v.set("b", "");
  v.set("b", "again");
  // A deleted name loses its place; when set again, it goes to the end.
  EXPECT_EQ(v.globals().names(), (std::vector<std::string>{"a", "c", "d", "b"}));
}

// Names equal under the code page's case folding must hash equal, or the store would keep
// two entries for one variable. Every pair of bytes, alone and at each place of a word.
TEST(NameIndex, FoldedNamesHashEqual) {
  int equalPairs = 0;
  // Runs through all 65536 byte pairs: equal() must agree with the code page's case-insensitive
  // comparison, and every equal pair must hash equal, both alone and inside a 13-byte name.
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      const std::string x(1, static_cast<char>(a)), y(1, static_cast<char>(b));
      const bool equal = platform::equalsNoCase(x, y);
      ASSERT_EQ(NameFold::equal(x, y), equal) << a << " " << b;
      if (!equal) continue;
      ++equalPairs;
      ASSERT_EQ(NameFold::hash(x), NameFold::hash(y)) << a << " " << b;
      // Positions 0, 5 and 7 lie in the first eight-byte word, and 8 and 12 in the tail.
      for (std::size_t at : {0, 5, 7, 8, 12}) {
        std::string u = "Variable_name", w = u;  // 13 bytes: one whole word and a tail
        u[at] = static_cast<char>(a);
        w[at] = static_cast<char>(b);
        ASSERT_EQ(NameFold::hash(u), NameFold::hash(w)) << a << " " << b << " at " << at;
      }
    }
  // The 256 pairs of identical bytes already make 256, so a higher count means distinct bytes are
  // folded together.
  EXPECT_GT(equalPairs, 256);  // the folding table does pair letters
}

// Equality agrees with the code page's folding at every length and place: names alike as
// written, names differing in the case of one letter, names differing in one byte.
TEST(NameIndex, EqualityAtEveryLengthAndPlace) {
  // Besides letter pairs, the list has bytes that differ by 0x20 as "a" and "A" do without being
  // letters ("_" and 0x7F, "@" and "`"), so folding by that bit alone would fail; "a" against
  // '\x41' + 1, which is "B", must be unequal.
  const std::pair<char, char> pairs[] = {{'a', 'A'}, {'z', 'Z'}, {'\xe0', '\xc0'}, {'\x9a', '\x8a'},
                                         {'a', 'b'}, {'a', '\x41' + 1}, {'1', '2'}, {'\xe0', '\xe1'},
                                         {'_', '\x7f'}, {'@', '`'}};
  // Lengths 1 to 24 span three eight-byte words, with the changed byte at every place.
  for (std::size_t n = 1; n <= 24; ++n) {
    std::string base;
    for (std::size_t i = 0; i < n; ++i) base.push_back(static_cast<char>('a' + i % 26));
    ASSERT_TRUE(NameFold::equal(base, base)) << n;
    for (std::size_t at = 0; at < n; ++at)
      for (const auto& [x, y] : pairs) {
        std::string u = base, w = base;
        u[at] = x;
        w[at] = y;
        ASSERT_EQ(NameFold::equal(u, w), platform::equalsNoCase(u, w)) << n << " at " << at << " " << int(x) << "/" << int(y);
        ASSERT_TRUE(NameFold::equal(u, u)) << n << " at " << at;
      }
    // A name never equals a longer name, nor a different name of the same length.
    ASSERT_FALSE(NameFold::equal(base, base + "a")) << n;
    ASSERT_FALSE(NameFold::equal(base.substr(1), base.substr(0, n - 1) + "\x01")) << n;
  }
  EXPECT_TRUE(NameFold::equal("", ""));
}

// The index against a plain model through a long run of inserts, lookups and deletions
// (deletions shift later slots of a probe run back), with the store order kept.
TEST(NameIndex, ChurnMatchesModel) {
  VarScope scope;
  std::vector<std::string> order;  // model: names in store order
  unsigned seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % 700; };
  for (int step = 0; step < 20000; ++step) {
    const unsigned n = next();
    // There are 350 numbers, each spelt with "v" or "V": n = 7 gives "v3" and n = 6 gives "V3",
    // the same variable under folding.
    const std::string name = (n % 2 ? "v" : "V") + std::to_string(n / 2);
    auto it = std::find_if(order.begin(), order.end(),
                           [&](const std::string& o) { return platform::equalsNoCase(o, name); });
    // Every third step erases a name, possibly one that is absent or was added in the other case;
    // the other steps append only when no stored name folds equal.
    if (step % 3 == 0) {
      scope.erase(name);
      if (it != order.end()) order.erase(it);
    } else if (it == order.end()) {
      scope.append(name, name);
      order.push_back(name);
    }
    // The size must match after each step, so a deletion that breaks a probe run shows at once.
    ASSERT_EQ(scope.size(), order.size()) << step;
  }
  // The surviving names keep the model's insertion order.
  EXPECT_EQ(scope.names(), order);
  for (const std::string& o : order) {
    std::string other = platform::toLower(o);
    ASSERT_NE(scope.find(other), nullptr) << o;
    // Found through the lower-cased name, the value is the spelling that was first appended.
    EXPECT_EQ(scope.find(other)->value, o);
  }
  EXPECT_EQ(scope.find("absent"), nullptr);
  scope.clear();
  EXPECT_EQ(scope.size(), 0u);
  // After clear nothing remains: first() gives null and an old name is not found.
  EXPECT_EQ(scope.first(), nullptr);
  EXPECT_EQ(scope.find(order.empty() ? "x" : order.front()), nullptr);
}

TEST(SetOperation, LastErrorAndErrorDisplay) {
  Fixture f;
  // Setting LastError as a variable shows nothing while error display is off.
  f.vars().set("LastError", "boom");
  EXPECT_TRUE(f.host.errors.empty());
  f.rt.setShowErrors(true);
  f.rt.setLastError("shown");
  f.rt.clearLastError();
  // With display on, the error set before the clear reaches the host once, and the clear empties
  // lastError.
  EXPECT_EQ(f.host.errors, (std::vector<std::string>{"shown"}));
  EXPECT_EQ(f.rt.lastError(), "");
  // Clearing deletes the variable and tells the host, also when there was nothing to clear.
  using Change = std::pair<std::string, std::string>;
  f.host.changes.clear();
  f.rt.setLastError("again");
  f.rt.clearLastError();
  f.rt.clearLastError();
  // Setting announces [LASTERROR] with its text; each clear announces it empty, the second one
  // too, although there was nothing left to clear.
  EXPECT_EQ(f.host.changes, (std::vector<Change>{{"[LASTERROR]", "again"}, {"[LASTERROR]", ""}, {"[LASTERROR]", ""}}));
  EXPECT_FALSE(f.vars().exists("LastError"));
}

TEST(SetOperation, ReadOnlySpecialRefused) {
  Fixture f;
  f.host.pages = 7;
  f.host.changes.clear();
  // runLine returns "" for the refused SetVar, and PageCount still reads the host's 7.
  EXPECT_EQ(runLine(f.rt, "SetVar \"[PageCount]\" \"5\""), "");
  EXPECT_EQ(f.get("PageCount"), "7");
  // The error is message 229 followed by the bracketed name, and no change is announced.
  EXPECT_EQ(f.rt.lastError(), message(229) + " [PageCount].");
  EXPECT_FALSE(f.host.notified("[PAGECOUNT]"));
  runLine(f.rt, "SetVar \"[PubDir]\" \"x\"");
  EXPECT_EQ(f.rt.lastError(), cp("Imposible modificar el valor de una variable global de sólo lectura. [PubDir]."));
}

TEST(SetOperation, SetVarEvaluatesUnlessStringOrDate) {
  Fixture f;
  struct Case { const char* define; const char* value; const char* out; };
  // SetVar evaluates its value as an expression unless the variable is declared String or Date; a
  // leading "!" skips evaluation and is removed. The Date value is rewritten in its declared
  // format, 1/5/2024 becoming 01/05/2024.
  const Case cases[] = {
      {nullptr, "1+2", "3"},
      {nullptr, "!1+2", "1+2"},
      {"String", "1+2", "1+2"},
      {"Integer", "1+2", "3"},
      {"Date", "1/5/2024", "01/05/2024"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "[v" + std::to_string(n++) + "]";
    if (c.define)
      runLine(f.rt, "DefineVar \"" + name + "\" \"" + c.define + "\" \"" +
                        (std::string(c.define) == "Date" ? "mm/dd/yyyy" : "") + "\" \"\" \"\"");
    runLine(f.rt, "SetVar \"" + name + "\" \"" + c.value + "\"");
    EXPECT_EQ(f.vars().valueOf(name), c.out) << c.value;
  }
}

TEST(LocalScopes, ShadowAndFrames) {
  Fixture f;
  auto& v = f.vars();
  v.set("x", "global");
  // The returned frame must be handed back to endLocalFrame, innermost first.
  auto outer = v.beginLocalFrame();  // evaluator 1
  // No local scope exists until a local is declared in the frame.
  EXPECT_EQ(v.localScope(), nullptr);
  // The scope word is trimmed and case-folded; the local shadows the global, which keeps its
  // value.
  runLine(f.rt, "DefineVar \"[x]\" \"Undefined\" \"\" \" local \" \"mine\"");
  EXPECT_EQ(f.get("x"), "mine");
  EXPECT_EQ(v.globals().find("x")->value, "global");
  // Unlike a global, an emptied local keeps its entry and reads "".
  v.set("x", "");  // a local keeps its entry when emptied
  EXPECT_TRUE(v.localScope()->find("x"));
  EXPECT_EQ(f.get("x"), "");
  v.set("x", "mine again");
  {
    // A new frame hides the caller's locals, so x reads the global.
    auto inner = v.beginLocalFrame();  // a GoSub: no access to the caller's locals
    EXPECT_EQ(f.get("x"), "global");
    v.endLocalFrame(std::move(inner));
  }
  EXPECT_EQ(f.get("x"), "mine again");
  v.endLocalFrame(std::move(outer));
  // Ending the outer frame drops its locals, and the global shows again.
  EXPECT_EQ(f.get("x"), "global");
}

TEST(Types, Conversions) {
  struct Case { VarType type; const char* format; const char* sym; const char* in; bool ok; std::string out; };
  // Integer drops leading zeros and reads empty as 0, but refuses fractions and out-of-range text.
  // Currency rounds to two places (2.555 to 2.56, and -0.004 to 0.00 with no sign) and uses the
  // given decimal symbol for reading and writing. Decimal's format is its number of places, 2 when
  // empty. Boolean accepts a true or false word, "t+whatever" included, and refuses empty. Date
  // reads "-", "/" or "\" between fields in the format's day and month order, and 31/02 is
  // refused. A failure puts its error text in r.text.
  const Case cases[] = {
      {VarType::String, "", ".", " as is ", true, " as is "},
      {VarType::Integer, "", ".", "007", true, "7"},
      {VarType::Integer, "", ".", "-42", true, "-42"},
      {VarType::Integer, "", ".", "", true, "0"},
      {VarType::Integer, "", ".", "abc", false, cp("\"abc\" no es un valor de número entero válido.")},
      {VarType::Integer, "", ".", "1.5", false, cp("\"1.5\" no es un valor de número entero válido.")},
      {VarType::Integer, "", ".", "99999999999999999999", false, cp("\"99999999999999999999\" no es un valor de número entero válido.")},
      {VarType::Currency, "", ".", "3", true, "3.00"},
      {VarType::Currency, "", ".", "2.555", true, "2.56"},
      {VarType::Currency, "", ".", "-0.004", true, "0.00"},
      {VarType::Currency, "", ".", "1e3", true, "1000.00"},
      {VarType::Currency, "", ".", "", true, "0.00"},
      {VarType::Currency, "", ",", "3,5", true, "3,50"},
      {VarType::Currency, "", ".", "x", false, cp("\"x\" no es un valor de moneda válido.")},
      {VarType::Decimal, "3", ".", "1.5", true, "1.500"},
      {VarType::Decimal, "", ".", "9.995", true, "10.00"},
      {VarType::Decimal, "0", ".", "2.5", true, "3"},
      {VarType::Decimal, "1", ".", "", true, "0.0"},
      {VarType::Decimal, "2", ".", "1..2", false, cp("\"1..2\" no es un valor decimal válido.")},
      {VarType::Boolean, "", ".", "yes", true, "True"},
      {VarType::Boolean, "", ".", "CHECKED", true, "True"},
      {VarType::Boolean, "", ".", "t+whatever", true, "True"},
      {VarType::Boolean, "", ".", "cancel", true, "False"},
      {VarType::Boolean, "", ".", "0", true, "False"},
      {VarType::Boolean, "", ".", "", false, cp("\"\" no es un valor booleano válido.")},
      {VarType::Boolean, "", ".", "maybe", false, cp("\"maybe\" no es un valor booleano válido.")},
      {VarType::Date, "dd/mm/yyyy", ".", "5-1-2024", true, "05/01/2024"},
      {VarType::Date, "yyyy-mm-dd", ".", "2024/01/05", true, "2024-01-05"},
      {VarType::Date, "mm/dd/yy", ".", "1\\5\\2024", true, "01/05/24"},
      {VarType::Date, "d mmmm yyyy", ".", "5/1/2024", true, "5 January 2024"},
      {VarType::Date, "dddd d mmm", ".", "5/1/2024", true, "Friday 5 Jan"},
      {VarType::Date, "mmm d, yyyy", ".", "1/5/2024", true, "Jan 5, 2024"},
      {VarType::Date, "ddd hh:mm", ".", "5/1/2024 9:08", true, "Fri 09:08"},
      {VarType::Date, "dd/mm/yyyy hh:nn", ".", "5/1/2024 14:30", true, "05/01/2024 14:30"},
      {VarType::Date, "dd/mm/yyyy h:nn ampm", ".", "5/1/2024 2:05 PM", true, "05/01/2024 2:05 PM"},
      {VarType::Date, "'day' d", ".", "5/1/2024", true, "day 5"},
      {VarType::Date, "Default", ".", "1/5/2024", true, "1/5/24"},
      {VarType::Date, "dd/mm/yyyy", ".", "31/02/2024", false, cp("\"31/02/2024\" no es un valor de fecha válido.")},
      {VarType::Date, "dd/mm/yyyy", ".", "soon", false, cp("\"soon\" no es un valor de fecha válido.")},
  };
  // Fixes the default locale, so "Default" dates and month and day names come out in US English.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  for (const Case& c : cases) {
    Conversion r = convertValue(c.in, c.type, c.format, c.sym);
    EXPECT_EQ(r.ok, c.ok) << c.in << " as " << typeLetter(c.type);
    EXPECT_EQ(r.text, c.out) << c.in << " as " << typeLetter(c.type);
  }
}

// Dates, times and numbers must parse back in every locale, the C locale of a fresh machine
// included (its short date format is "d MMM yyyy", with a blank and a month name).
TEST(Types, DatesAndTimesInEveryLocale) {
  struct Case { QLocale locale; char sep; const char* shortFormat; const char* am; };
  const Case cases[] = {
      {QLocale::c(), '/', "dd/MM/yyyy", "AM"},
      {QLocale(QLocale::English, QLocale::UnitedStates), '/', "M/d/yy", "AM"},
      {QLocale(QLocale::German, QLocale::Germany), '.', "dd.MM.yy", "AM"},
      {QLocale(QLocale::Dutch, QLocale::Netherlands), '-', "dd-MM-yyyy", "a.m."},
      {QLocale(QLocale::Chinese, QLocale::China), '/', "yyyy/M/d", "AM"},  // its AM text is not in the code page
  };
  // A default-constructed QLocale is the current default, kept here so it can be restored after
  // the loop.
  const QLocale before;
  for (const Case& c : cases) {
    QLocale::setDefault(c.locale);
    const std::string where = c.locale.name().toStdString();
    EXPECT_EQ(systemDateSeparator(), c.sep) << where;
    EXPECT_EQ(systemShortDateFormat().toStdString(), c.shortFormat) << where;
    EXPECT_EQ(amPmText(false), c.am) << where;
    const QDateTime when(QDate(1999, 12, 31), QTime(0, 0));
    const std::pair<const char*, const char*> dates[] = {
        {"31/12/1999", "d/m/y"}, {"31-12-1999", "dd-mm-yyyy"}, {"1999/12/31", "yyyy/mm/dd"}, {"12\\31\\1999", "m/d/y"}};
    // The same four texts parse to the same instant in every locale: the separator in the text
    // need not match the locale's, and the format only fixes the order of the fields.
    for (const auto& [text, fmt] : dates) EXPECT_EQ(parseDate(text, fmt), when) << where << " " << text;
    // A time with PM after the date is read as well.
    EXPECT_EQ(parseDate("12/31/1999 2:05 PM", "m/d/y"), QDateTime(QDate(1999, 12, 31), QTime(14, 5))) << where;
    // "Default" output must parse back under the same locale.
    EXPECT_EQ(parseDate(formatDate(when, "Default"), "Default"), when) << where << " " << formatDate(when, "Default");
    Conversion r = convertValue("31/12/1999", VarType::Date, "dd/mm/yyyy", ".");
    EXPECT_TRUE(r.ok) << where;
    // A "/" in the format writes the locale's separator, so German gives 31.12.1999.
    EXPECT_EQ(r.text, std::string("31") + c.sep + "12" + c.sep + "1999") << where;  // "/" writes the separator
    const std::string symbol = ScriptRuntime::systemDecimalSymbol();
    EXPECT_TRUE(symbol == "." || symbol == ",") << where << " " << symbol;
  }
  // The default locale is process-wide, so it is restored.
  QLocale::setDefault(before);
}

TEST(Types, NamesLettersAndWords) {
  const char* names[] = {"undefined", "STRING", "Integer", "currency", "Decimal", "boolean", "date"};
  // Type names ignore case; their enum values run from 0 to 6 in this order, with the letters U S
  // I C P B D.
  for (int i = 0; i < 7; ++i) {
    auto t = typeFromName(names[i]);
    ASSERT_TRUE(t) << names[i];
    EXPECT_EQ(static_cast<int>(*t), i);
    EXPECT_EQ(typeLetter(*t), "USICPBD"[i]);
  }
  EXPECT_FALSE(typeFromName("Float"));
  for (const char* w : {"True", "t", "YES", "checked", "ok", "1"}) EXPECT_TRUE(isTrueWord(w)) << w;
  for (const char* w : {"false", "F", "no", "UNCHECKED", "Cancel", "0"}) EXPECT_TRUE(isFalseWord(w)) << w;
  // Words outside both lists, empty included, are neither true nor false.
  for (const char* w : {"", "2", "Y", "on"}) EXPECT_FALSE(isTrueWord(w) || isFalseWord(w)) << w;
}

TEST(Declare, DefineVarOutcomes) {
  Fixture f;
  auto& rt = f.rt;
  // An Integer starts at "0".
  runLine(rt, "DefineVar \"[n]\" \"Integer\" \"\" \"\" \"\"");
  EXPECT_EQ(f.get("n"), "0");
  runLine(rt, "SetVar \"[n]\" \"abc\"");
  // A failing conversion keeps the old value and sets the error.
  EXPECT_EQ(f.get("n"), "0");
  EXPECT_EQ(rt.lastError(), cp("\"abc\" no es un valor de número entero válido."));
  runLine(rt, "SetVar \"[n]\" \"\"");  // typed: empty converts instead of deleting
  // An empty value does not delete a typed variable; the empty text is converted instead.
  EXPECT_TRUE(f.vars().exists("n"));

  runLine(rt, "DefineVar \"[c]\" \"Currency\" \"\" \"\" \"3\"");
  EXPECT_EQ(f.get("c"), "3.00");
  // The same declaration again changes nothing and skips the initial value.
  runLine(rt, "DefineVar \"[c]\" \"Currency\" \"\" \"\" \"9\"");
  // The identical declaration is skipped, its initial value included.
  EXPECT_EQ(f.get("c"), "3.00");

  runLine(rt, "DefineVar \"[k]\" \"Float\" \"\" \"\" \"\"");
  EXPECT_EQ(rt.lastError(), cp("\"Float\" no es un texto de variable válido."));
  runLine(rt, "DefineVar \"[PubDir]\" \"Integer\" \"\" \"\" \"\"");
  // A special variable cannot be typed.
  EXPECT_EQ(rt.lastError(), "No es posible cambiar el texto de la variable global \"[PubDir]\".");
  // [LastError] is never typed, even when it exists.
  rt.setLastError("present");
  runLine(rt, "DefineVar \"[LastError]\" \"Integer\" \"\" \"\" \"\"");
  // LastError stays Undefined, so SetVar stores any text in it.
  EXPECT_EQ(f.vars().typeOf("LastError"), VarType::Undefined);
  runLine(rt, "SetVar \"[LastError]\" \"not a number\"");
  EXPECT_EQ(rt.lastError(), "not a number");

  // Re-typing converts; failures give the type's empty value.
  f.vars().set("b", "maybe");
  runLine(rt, "DefineVar \"[b]\" \"Boolean\" \"\" \"\" \"\"");
  // Re-typing converts the value; "maybe" is no Boolean, so b gets False.
  EXPECT_EQ(f.get("b"), "False");
  f.vars().set("d", "12.5");
  runLine(rt, "DefineVar \"[d]\" \"Decimal\" \"1\" \"\" \"\"");
  EXPECT_EQ(f.get("d"), "12.5");
  runLine(rt, "DefineVar \"[d]\" \"Integer\" \"\" \"\" \"\"");
  // "12.5" fits a Decimal with 1 place but is no Integer, so d becomes "0".
  EXPECT_EQ(f.get("d"), "0");
  // A Date re-declared with another format is re-written.
  runLine(rt, "DefineVar \"[when]\" \"Date\" \"dd/mm/yyyy\" \"\" \"05/01/2024\"");
  EXPECT_EQ(f.get("when"), "05/01/2024");
  runLine(rt, "DefineVar \"[when]\" \"Date\" \"yyyy-mm-dd\" \"\" \"\"");
  // The same date is rewritten in the new format.
  EXPECT_EQ(f.get("when"), "2024-01-05");
  // Back to Undefined drops the type: empty deletes again.
  runLine(rt, "DefineVar \"[when]\" \"Undefined\" \"\" \"\" \"\"");
  runLine(rt, "SetVar \"[when]\" \"\"");
  // Once the type is Undefined again, an empty value deletes.
  EXPECT_FALSE(f.vars().exists("when"));
  // A global Undefined declaration of a new name does nothing.
  runLine(rt, "DefineVar \"[fresh]\" \"Undefined\" \"\" \"\" \"\"");
  EXPECT_FALSE(f.vars().exists("fresh"));
}

TEST(Arrays, ScanDeleteAndInfo) {
  Fixture f;
  auto& v = f.vars();
  // Only names made of "arr" and an integer count, with case folded: arr3, arr5 and ARR7 give low
  // 3, high 7 and count 3, while "arrx", "arr", "arr-" and "other1" do not count.
  for (const char* n : {"arr3", "arr5", "ARR7", "arrx", "arr", "arr-", "other1"}) v.setResolved(n, "e");
  ArrayInfo info = v.scanArray("arr");
  EXPECT_EQ(info.low, 3);
  EXPECT_EQ(info.high, 7);
  EXPECT_EQ(info.count, 3);
  runLine(f.rt, "GetArrayInfo \"[arr]\" \"[lo]\" \"[hi]\" \"[n]\"");
  EXPECT_EQ(f.get("lo"), "3");
  EXPECT_EQ(f.get("hi"), "7");
  EXPECT_EQ(f.get("n"), "3");
  v.set("lo", "keep");
  runLine(f.rt, "GetArrayInfo \"[none]\" \"[lo]\" \"[hi]\" \"[n]\"");
  // For an absent array only the count is written; the low and high variables keep their values.
  EXPECT_EQ(f.get("lo"), "keep");
  EXPECT_EQ(f.get("n"), "0");

  // With "5", arr3 and arr5 go and arr7 stays.
  runLine(f.rt, "DeleteArray \"[arr]\" \"5\"");
  EXPECT_FALSE(v.exists("arr3"));
  EXPECT_FALSE(v.exists("arr5"));
  EXPECT_TRUE(v.exists("arr7"));
  // "all" deletes every element but leaves names that are not elements, such as arrx.
  runLine(f.rt, "DeleteArray \"[arr]\" \"all\"");
  EXPECT_FALSE(v.exists("arr7"));
  EXPECT_TRUE(v.exists("arrx"));

  v.setResolved("neg-2", "a");
  v.setResolved("neg4", "b");
  info = v.scanArray("neg");
  // A minus sign belongs to the index, so neg-2 gives low -2.
  EXPECT_EQ(info.low, -2);
  EXPECT_EQ(info.count, 2);
  // A huge index range finishes at once.
  v.setResolved("big-9000000000000", "a");
  v.setResolved("big9000000000000", "b");
  v.setResolved("big7", "c");
  // The indices lie nine trillion apart on each side, so the deletion has to finish without
  // visiting every index in that range.
  runLine(f.rt, "DeleteArray \"[big]\" \"All\"");
  EXPECT_EQ(v.scanArray("big").count, 0);
}

TEST(VariableFiles, SaveAndLoadRoundTrip) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = dir.filePath("vars.txt").toStdString();
  {
    Fixture f;
    f.vars().set("first", "1");
    f.vars().set("multi", "line one\r\nline two");
    f.vars().set("last", "x=y");
    // Names may hold "=" and line breaks, which the file has to escape.
    f.vars().setResolved("a=b\rc", "odd name");  // names of other commands may hold "=" and breaks
    // A local is declared to show that only globals are saved.
    runLine(f.rt, "DefineVar \"[loc]\" \"String\" \"\" \"Local\" \"local only\"");
    f.rt.setLastError("old");
    runLine(f.rt, "SaveVariables \"" + path + "\"");
    // A successful save leaves lastError empty.
    EXPECT_EQ(f.rt.lastError(), "");
  }
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Each line is "name=value" ending in CRLF. CR and LF in values become [#13][#10], and "=" and
  // CR in names become [#61] and [#13]; an "=" in a value stays, since the first one splits.
  // LastError is saved with its old text, and the local is absent.
  EXPECT_EQ(file.readAll().toStdString(), "first=1\r\nmulti=line one[#13][#10]line two\r\nlast=x=y\r\na[#61]b[#13]c=odd name\r\n"
            "LastError=old\r\n");
  file.close();

  Fixture g;
  runLine(g.rt, "LoadVariables \"" + path + "\"");
  EXPECT_EQ(g.rt.lastError(), "");
  EXPECT_EQ(g.get("multi"), "line one\r\nline two");
  EXPECT_EQ(g.get("last"), "x=y");
  EXPECT_EQ(g.get("a=b\rc"), "odd name");
  // Store order follows the file; the loaded list holds no LastError, and lastError is empty after
  // the load.
  EXPECT_EQ(g.vars().globals().names(), (std::vector<std::string>{"first", "multi", "last", "a=b\rc"}));
}

TEST(VariableFiles, LoadRules) {
  Fixture f;
  // The file is added to the fixture's file set under an embedded path.
  f.files->addEntry("embedded:\\\\\\start.var", "dup=first\r\ndup=second\n=novalue\nDecimalSymbol=,\nempty=\r\nplain");
  f.vars().set("empty", "will go");
  f.vars().set("plain", "kept");  // a line without "=" names no variable: this one stays
  runLine(f.rt, "LoadVariables \"embedded:\\\\\\start.var\"");
  // A repeated name keeps its first value.
  EXPECT_EQ(f.get("dup"), "first");
  // A special variable in the file is set too, so DecimalSymbol becomes ",".
  EXPECT_EQ(f.rt.decimalSymbol(), ",");
  // An empty value deletes the existing variable.
  EXPECT_FALSE(f.vars().exists("empty"));
  EXPECT_EQ(f.get("plain"), "kept");
  runLine(f.rt, "LoadVariables \"C:\\no\\such\\folder\\file.var\"");
  // A missing folder reports file error 2.
  EXPECT_EQ(f.rt.lastError(), fileErrorText(2));
}

TEST(VariableFiles, SaveFailureKeepsTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("vars.txt");
  {
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old=content\r\n");
  }
  // A child process with a file size limit: writing the new file fails half way.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which would kill the child; with the signal ignored,
    // the write fails instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &lim);
    Fixture f;
    f.vars().set("big", std::string(100000, 'x'));
    std::string error;
    bool ok = f.vars().saveToFile(path, error);
    // _exit skips the exit handlers and buffer flushing inherited from the parent. Exit code 0
    // means a failure reported with a text, 1 a save that claimed success, and 2 a failure without
    // a text.
    _exit(ok ? 1 : (error.empty() ? 2 : 0));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reports a failure with a text";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The old file is intact, and no temporary file is left in the folder.
  EXPECT_EQ(file.readAll().toStdString(), "old=content\r\n");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "no temporary file is left";

  Fixture f;
  runLine(f.rt, "SaveVariables \"" + dir.filePath("missing/folder/v.txt").toStdString() + "\"");
  // A missing folder reports file error 2 on save too.
  EXPECT_EQ(f.rt.lastError(), fileErrorText(2));
}

TEST(ClearVariables, ListsAndEverything) {
  Fixture f;
  auto& v = f.vars();
  for (const char* n : {"a", "b", "c", "d"}) v.set(n, "1");
  // Names in the list may be separated by "," or "|".
  runLine(f.rt, "ClearVariables \"[a],[b]|[c]\"");
  EXPECT_FALSE(v.exists("a"));
  EXPECT_FALSE(v.exists("b"));
  EXPECT_FALSE(v.exists("c"));
  EXPECT_TRUE(v.exists("d"));
  runLine(f.rt, "DefineVar \"[flag]\" \"Boolean\" \"\" \"\" \"True\"");
  runLine(f.rt, "DefineVar \"[num]\" \"Integer\" \"\" \"\" \"5\"");
  // Without parameters every variable is cleared: plain ones are deleted and typed ones get their
  // empty value.
  runLine(f.rt, "ClearVariables");
  EXPECT_FALSE(v.exists("d"));
  EXPECT_EQ(f.get("num"), "0");
  // A Boolean has no empty value, so it keeps True and the failure is reported.
  EXPECT_EQ(f.get("flag"), "True");  // Boolean cannot be emptied: it reports and keeps
  EXPECT_EQ(f.rt.lastError(), cp("\"\" no es un valor booleano válido."));
}

}  // namespace
}  // namespace rivaze::script::test
