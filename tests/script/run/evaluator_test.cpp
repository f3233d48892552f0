// The run loop: skip states, block matching, loops, jumps, subroutines, dispatch refusals and
// script errors with their exact [LastError] texts.
#include <gtest/gtest.h>

#include "run_fixture.h"
#include "script/messages.h"

namespace rivaze::script::test {
namespace {

// One run-loop scenario: variables to set first, the script text, the variable values expected
// afterwards, and the expected [LastError].
struct FlowCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> before;  // variables set first
  std::string text;
  // Variables that should stay unset are listed with "", which is what env.get returns for them in
  // these cases.
  std::vector<std::pair<const char*, const char*>> after;   // expected values
  // Error texts have the form command name, "\r\r", message. They are written in UTF-8 and passed
  // through cp before comparison.
  const char* lastErrorUtf8;                                 // exact [LastError], or null for empty
};

// The table shows these rules of the run loop. ELSE and ENDIF match in any case. A nested If
// inside a skipped branch stays skipped. Loop counts up or down and leaves its variable at the
// last value ("[i]" is 3). ENDWHILE and ENDLOOP with no open block are ignored. An unknown command
// stops the script even inside a skipped branch.
std::vector<FlowCase> flowCases() {
  return {
    {"false If runs the ELSE branch only", {},
     script({"If \"1\" \"=\" \"2\"", "SetVar \"[r]\" \"a\"", "ELSE", "SetVar \"[r]\" \"b\"", "ENDIF",
             "SetVar \"[s]\" \"after\""}),
     {{"[r]", "b"}, {"[s]", "after"}}, nullptr},
    {"true If skips the ELSE branch", {},
     script({"If \"1\" \"=\" \"1\"", "SetVar \"[r]\" \"a\"", "else", "SetVar \"[r]\" \"b\"", "EndIf",
             "SetVar \"[s]\" \"after\""}),
     {{"[r]", "a"}, {"[s]", "after"}}, nullptr},
    {"nested If inside a skipped branch keeps the outer skip", {},
     script({"If \"1\" \"=\" \"2\"", "  If \"1\" \"=\" \"1\"", "  SetVar \"[r]\" \"x\"", "  ELSE",
             "  SetVar \"[r]\" \"y\"", "  ENDIF", "  SetVar \"[r]\" \"z\"", "ELSE", "SetVar \"[r]\" \"ok\"",
             "ENDIF"}),
     {{"[r]", "ok"}}, nullptr},
    {"nested If inside a skipped ELSE branch", {},
     script({"If \"1\" \"=\" \"1\"", "SetVar \"[r]\" \"a\"", "ELSE", "If \"1\" \"=\" \"1\"",
             "SetVar \"[r]\" \"b\"", "ENDIF", "SetVar \"[r]\" \"c\"", "ENDIF", "SetVar \"[s]\" \"d\""}),
     {{"[r]", "a"}, {"[s]", "d"}}, nullptr},
    {"comparisons fold case unless literal", {},
     script({"If \"abc\" \"=\" \"ABC\"", "SetVar \"[a]\" \"T\"", "ENDIF", "If \"!abc\" \"=\" \"ABC\"",
             "SetVar \"[b]\" \"T\"", "ENDIF", "If \"10\" \">\" \"9\"", "SetVar \"[c]\" \"T\"", "ENDIF",
             "If \"!10\" \">\" \"9\"", "SetVar \"[d]\" \"T\"", "ENDIF"}),
     {{"[a]", "T"}, {"[b]", ""}, {"[c]", "T"}, {"[d]", ""}}, nullptr},
    {"If on substituted operands", {{"[v]", "Hola"}},
     script({"If \"[v]\" \"=\" \"hola\"", "SetVar \"[r]\" \"yes\"", "ENDIF"}), {{"[r]", "yes"}}, nullptr},
    {"Loop counts up", {},
     script({"Loop \"1\" \"3\" \"[i]\"", "SetVar \"[log]\" \"[log][i],\"", "ENDLOOP"}),
     {{"[log]", "1,2,3,"}, {"[i]", "3"}}, nullptr},
    {"Loop counts down", {},
     script({"Loop \"3\" \"1\" \"[i]\"", "SetVar \"[log]\" \"[log][i],\"", "ENDLOOP"}),
     {{"[log]", "3,2,1,"}}, nullptr},
    {"Loop with equal bounds runs once", {},
     script({"Loop \"5\" \"5\" \"[i]\"", "SetVar \"[log]\" \"[log][i],\"", "ENDLOOP"}),
     {{"[log]", "5,"}}, nullptr},
    {"nested loops", {},
     script({"Loop \"1\" \"2\" \"[i]\"", "Loop \"1\" \"2\" \"[j]\"", "SetVar \"[log]\" \"[log][i][j] \"",
             "ENDLOOP", "ENDLOOP"}),
     {{"[log]", "11 12 21 22 "}}, nullptr},
    {"ExitLoop inside an If continues after ENDLOOP", {},
     script({"Loop \"1\" \"9\" \"[i]\"", "SetVar \"[log]\" \"[log][i]\"", "If \"[i]\" \"=\" \"3\"",
             "ExitLoop", "ENDIF", "ENDLOOP", "SetVar \"[after]\" \"yes\""}),
     {{"[log]", "123"}, {"[after]", "yes"}}, nullptr},
    {"Loop without a variable stops the script", {},
     script({"Loop \"1\" \"2\" \"\"", "SetVar \"[r]\" \"ran\""}),
     {{"[r]", ""}}, "Loop\r\rLa acción Loop necesita una variable."},
    {"While runs until its condition fails", {{"[n]", "0"}},
     script({"While \"[n]\" \"<\" \"5\"", "Math \"[n]+1\" \"\" \"[n]\"", "ENDWHILE", "SetVar \"[r]\" \"[n]\""}),
     {{"[r]", "5"}}, nullptr},
    {"false outer While skips an inner pair", {{"[n]", "9"}},
     script({"While \"[n]\" \"<\" \"5\"", "While \"1\" \"=\" \"1\"", "SetVar \"[bad]\" \"x\"", "ENDWHILE",
             "SetVar \"[bad]\" \"y\"", "ENDWHILE", "SetVar \"[r]\" \"done\""}),
     {{"[bad]", ""}, {"[r]", "done"}}, nullptr},
    {"outer ENDWHILE jumps back over an inner pair", {{"[n]", "0"}},
     script({"While \"[n]\" \"<\" \"3\"", "Math \"[n]+1\" \"\" \"[n]\"", "SetVar \"[m]\" \"0\"",
             "While \"[m]\" \"<\" \"2\"", "Math \"[m]+1\" \"\" \"[m]\"", "SetVar \"[log]\" \"[log][n][m] \"",
             "ENDWHILE", "ENDWHILE"}),
     {{"[log]", "11 12 21 22 31 32 "}}, nullptr},
    {"WhileEx and ExitWhile", {{"[n]", "0"}},
     script({"WhileEx \"[n] < 100\"", "Math \"[n]+1\" \"\" \"[n]\"", "If \"[n]\" \"=\" \"4\"", "ExitWhile",
             "ENDIF", "ENDWHILE", "SetVar \"[r]\" \"[n]\""}),
     {{"[r]", "4"}}, nullptr},
    {"ExitWhile outside a While", {},
     script({"ExitWhile", "SetVar \"[r]\" \"ran\""}),
     {{"[r]", ""}}, "ExitWhile\r\rLa acción Exit (Salir) no es válida fuera del bucle."},
    {"ExitLoop inside a While only", {},
     script({"While \"1\" \"=\" \"1\"", "ExitLoop", "ENDWHILE"}),
     {}, "ExitLoop\r\rLa acción Exit (Salir) no es válida fuera del bucle."},
    {"ENDWHILE without a While does nothing", {},
     script({"SetVar \"[r]\" \"1\"", "ENDWHILE", "ENDLOOP", "SetVar \"[r]\" \"[r]2\""}),
     {{"[r]", "12"}}, nullptr},
    {"GotoLine 0 continues at line 1", {},
     script({"Math \"[n]+1\" \"\" \"[n]\"", "If \"[n]\" \"<\" \"3\"", "GotoLine \"0\"", "ENDIF"}),
     {{"[n]", "3"}}, nullptr},
    {"GotoLine by number", {},
     script({"GotoLine \"3\"", "SetVar \"[r]\" \"skipped\"", "SetVar \"[s]\" \"reached\""}),
     {{"[r]", ""}, {"[s]", "reached"}}, nullptr},
    {"GotoLine past the end ends the script", {},
     script({"GotoLine \"99\"", "SetVar \"[r]\" \"ran\""}), {{"[r]", ""}}, nullptr},
    {"GotoLine to a label, case-insensitive and trimmed", {},
     script({"GotoLine \" x \"", "SetVar \"[r]\" \"skipped\"", "  :X  ", "SetVar \"[s]\" \"reached\""}),
     {{"[r]", ""}, {"[s]", "reached"}}, nullptr},
    {"GotoLine to a missing label", {},
     script({"GotoLine \"nowhere\"", "SetVar \"[r]\" \"ran\""}),
     {{"[r]", ""}}, "GotoLine\r\rLa acción hace referencia a una etiqueta que no existe."},
    {"Return ends the script", {},
     script({"SetVar \"[r]\" \"1\"", "Return", "SetVar \"[r]\" \"2\""}), {{"[r]", "1"}}, nullptr},
    {"unknown command", {},
     script({"Frobnicate \"x\"", "SetVar \"[r]\" \"ran\""}),
     {{"[r]", ""}}, "Frobnicate\r\r¡No comprendo este comando!"},
    {"unknown command inside a skipped branch still stops", {},
     script({"If \"1\" \"=\" \"2\"", "Frobnicate", "ENDIF", "SetVar \"[r]\" \"ran\""}),
     {{"[r]", ""}}, "Frobnicate\r\r¡No comprendo este comando!"},
    {"missing quote", {},
     script({"SetVar \"[r]\" \"x", "SetVar \"[s]\" \"ran\""}),
     {{"[r]", ""}, {"[s]", ""}}, "SetVar\r\rA esta expresión le falta una comilla."},
    {"too many parameters", {},
     script({"SetVar \"[r]\" \"x\" \"y\""}),
     {{"[r]", ""}}, "SetVar\r\rEsta acción requiere 2 parámetro(s)."},
    {"bad If operator", {},
     script({"If \"1\" \"=<\" \"2\"", "SetVar \"[r]\" \"ran\""}),
     {{"[r]", ""}}, "If\r\r=< no es un operador válido."},
    {"comments, labels, blank lines and indentation", {},
     script({".a comment", "", "   ", ":label", "\tSetVar \"[r]\" \"ok\"  .note", "DEBUGOFF",
             "SetVar \"[s]\" \"ok\"", "DebugOn"}),
     {{"[r]", "ok"}, {"[s]", "ok"}}, nullptr},
    {"a line beginning with a double quote does nothing", {},
     script({"\"SetVar\" \"[r]\" \"x\"", "SetVar \"[s]\" \"ran\""}), {{"[r]", ""}, {"[s]", "ran"}}, nullptr},
    {"Math syntax error without variables stops", {},
     script({"Math \"3+\" \"\" \"[r]\"", "SetVar \"[s]\" \"ran\""}),
     {{"[r]", "Error"}, {"[s]", ""}}, "Math\r\rEsta ecuación matemática contiene un error de sintaxis."},
    {"Math syntax error with variables is silent", {{"[x]", "2"}},
     script({"Math \"[x]+\" \"\" \"[r]\"", "SetVar \"[s]\" \"ran\""}),
     {{"[r]", "Error"}, {"[s]", "ran"}}, nullptr},
    {"Math results and formats", {{"[count]", "41"}},
     script({"Math \"[count]+1\" \"\" \"[count]\"", "Math \"[undef]+1\" \"\" \"[u]\"",
             "Math \"10/4\" \"2\" \"[a]\"", "Math \"10/4\" \"-1\" \"[b]\"", "Math \"10/3\" \"\" \"[c]\"",
             "Math \"1/0\" \"\" \"[d]\"", "Math \"2^10\" \"\" \"[e]\""}),
     {{"[count]", "42"}, {"[u]", "1"}, {"[a]", "2.50"}, {"[b]", "2.5"}, {"[c]", "3"}, {"[d]", "Error"},
      {"[e]", "1024"}},
     nullptr},
    {"IfEx combines strictly left to right", {{"[a]", "1"}, {"[b]", "0"}, {"[c]", "0"}},
     script({"IfEx \"[a] = 1 OR [b] = 2 AND [c] = 3\"", "SetVar \"[r]\" \"true\"", "ELSE",
             "SetVar \"[r]\" \"false\"", "ENDIF"}),
     {{"[r]", "false"}}, nullptr},
    {"IfEx with parentheses groups as written", {{"[a]", "1"}, {"[b]", "0"}, {"[c]", "0"}},
     script({"IfEx \"[a] = 1 OR ([b] = 2 AND [c] = 3)\"", "SetVar \"[r]\" \"true\"", "ENDIF"}),
     {{"[r]", "true"}}, nullptr},
    {"IfEx quoted operand with a blank", {{"[colour]", "Dark Blue"}},
     script({"IfEx \"[colour] = [#34]dark blue[#34]\"", "SetVar \"[r]\" \"true\"", "ENDIF"}),
     {{"[r]", "true"}}, nullptr},
    {"IfEx bad operator", {{"[a]", "1"}},
     script({"IfEx \"[a] =< 3\"", "SetVar \"[r]\" \"ran\""}),
     {{"[r]", ""}}, "IfEx\r\r=< no es un operador válido."},
    {"IfEx missing operator", {},
     script({"IfEx \"[a]\"", "SetVar \"[r]\" \"ran\""}),
     {{"[r]", ""}}, "IfEx\r\rA esta expresión le falta un operador."},
    {"IfEx empty condition", {},
     script({"IfEx \"\"", "SetVar \"[r]\" \"ran\""}), {{"[r]", ""}}, "IfEx\r\rExpresión inválida."},
    {"IfEx literal operand still compares numbers", {},
     script({"IfEx \"!10 > 9\"", "SetVar \"[r]\" \"true\"", "ENDIF"}), {{"[r]", "true"}}, nullptr},
    {"IfEx evaluates arithmetic operands", {{"[a]", "4"}},
     script({"IfEx \"[a]*2 = 8\"", "SetVar \"[r]\" \"true\"", "ENDIF"}), {{"[r]", "true"}}, nullptr},
  };
}

// Each case runs in a fresh RunEnv, so variables, bindings and the last error cannot leak between
// rows.
TEST(RunLoop, FlowTable) {
  for (const auto& c : flowCases()) {
    // The case name is attached to every failure inside this iteration.
    SCOPED_TRACE(c.name);
    RunEnv env;
    for (const auto& [n, v] : c.before) env.set(n, v);
    env.run(c.text);
    for (const auto& [n, v] : c.after) EXPECT_EQ(env.get(n), v) << n;
    // A null expectation means [LastError] must be empty after the run.
    EXPECT_EQ(env.lastError(), c.lastErrorUtf8 ? cp(c.lastErrorUtf8) : std::string());
  }
}

TEST(RunLoop, ScriptErrorTexts) {
  // Each case pairs an error code and its argument with the expected UTF-8 message.
  struct E { int code; const char* arg; const char* utf8; };
  // Where the argument appears varies by code. kErrParamCount puts it inside the sentence.
  // kErrNoSuchPage and kErrNoSuchFunction put it quoted before "\r". kErrNoSuchFile uses "\r\r"
  // instead. Codes with an empty argument give fixed text, and the bare code in the last row has a
  // text too.
  const E cases[] = {
    {kErrMissingQuote, "", "A esta expresión le falta una comilla."},
    {kErrParamCount, "2", "Esta acción requiere 2 parámetro(s)."},
    {kErrPageChangeRefused, "", "Aquí no se permiten las acciones de cambio de página."},
    {kErrNoSuchPage, "Inicio", "\"Inicio\"\rEsta página no existe."},
    {kErrFromWebPage, "FileRead", "La acción FileRead no se puede originar desde un Vínculo del Navegador Web."},
    {kErrNoSuchSubroutine, "", "La acción hace referencia a una subrutina que no existe."},
    {kErrNoSuchFile, "a.fvf", "\"a.fvf\"\r\r¡Este archivo no existe!"},
    {kErrNoSuchFunction, "F", "\"F\"\rNo existe una Función con este nombre."},
    {kErrBadKey, "", "Clave inválida."},
    {kErrMissingBrace, "", "Carácter \"}\" perdido."},
    {kErrTestModeNavigation, "", "En el Modo Prueba de la página no se permite la navegación entre páginas."},
    {-55, "", "¡Error de sintaxis!"},
  };
  for (const auto& c : cases) EXPECT_EQ(scriptErrorText(c.code, c.arg), cp(c.utf8)) << c.code;
}

// A handler that records its call in [calls], used in place of commands of other families.
void recordCall(CommandCall& c) {
  // The handler appends "id:first parameter;" to [calls], so "17:Two;" means id 17 ran with "Two".
  // An empty [calls] proves that a refused command never reached its handler.
  c.rt.vars().set("[calls]", c.rt.vars().valueOf("[calls]") + std::to_string(c.id) + ":" + c.param(1) + ";");
}

TEST(RunLoop, RefusalsByFlagsAndTestMode) {
  // testMode is set on the run state before each run, and flags are passed with the run.
  struct R { const char* line; int flags; int testMode; const char* lastErrorUtf8; const char* calls; };
  // kFlagNoPageChange refuses GotoPage and GotoNextPage. Test mode 1 refuses navigation, while
  // mode 2 allows it. kFlagFromWebPage refuses FileRead, FileWrite and DownloadFile but not
  // AlertBox. The error's prefix keeps the command as written ("filewrite"), while the message
  // names it in its canonical form.
  const R cases[] = {
    {"GotoPage \"Two\"", 0, 0, nullptr, "17:Two;"},
    {"GotoPage \"Two\"", kFlagNoPageChange, 0, "GotoPage\r\rAquí no se permiten las acciones de cambio de página.", ""},
    {"GotoNextPage", kFlagNoPageChange, 0, "GotoNextPage\r\rAquí no se permiten las acciones de cambio de página.", ""},
    {"GotoPage \"Two\"", 0, 1, "GotoPage\r\rEn el Modo Prueba de la página no se permite la navegación entre páginas.", ""},
    {"GotoPage \"Two\"", 0, 2, nullptr, "17:Two;"},
    {"FileRead \"a\" \"1\" \"[x]\"", kFlagFromWebPage, 0,
     "FileRead\r\rLa acción FileRead no se puede originar desde un Vínculo del Navegador Web.", ""},
    {"filewrite \"a\" \"1\" \"x\"", kFlagFromWebPage, 0,
     "filewrite\r\rLa acción FileWrite no se puede originar desde un Vínculo del Navegador Web.", ""},
    {"AlertBox \"t\" \"m\"", kFlagFromWebPage, 0, nullptr, "1:t;"},
    {"DownloadFile \"http://127.0.0.1/a\" \"a\"", kFlagFromWebPage, 0,
     "DownloadFile\r\rLa acción DownloadFile no se puede originar desde un Vínculo del Navegador Web.", ""},
    {"GotoPage \"Two\"", kFlagFromWebPage, 2, nullptr, "17:Two;"},  // links may change pages
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    RunEnv env;
    // Recorders are bound for every id the rows might dispatch. The expectations show 17 as
    // GotoPage and 1 as AlertBox.
    const HandlerBinding recorders[] = {{17, recordCall}, {21, recordCall}, {13, recordCall},
                                        {15, recordCall}, {1, recordCall}};
    env.rt.bindHandlers(recorders);
    env.rt.runState().setTestRunMode(c.testMode);
    env.run(c.line, c.flags);
    EXPECT_EQ(env.lastError(), c.lastErrorUtf8 ? cp(c.lastErrorUtf8) : std::string());
    EXPECT_EQ(env.get("[calls]"), c.calls);
  }
}

TEST(RunLoop, GoSubRunsLabelsOfTheSubroutineScript) {
  RunEnv env;
  // Labels split this subroutine script into entry points. Nothing ends a subroutine at the next
  // label, only Return, the end of the script or an error.
  env.rt.runState().setSubroutineScript(script({
      ":First", "SetVar \"[log]\" \"[log]a\"", ":Second", "SetVar \"[log]\" \"[log]b\"", "Return",
      ":Third", "SetVar \"[log]\" \"[log]c\"", "Frobnicate", "SetVar \"[log]\" \"[log]never\""}));
  // GoSub "first" finds ":First" regardless of case, then runs on through ":Second" to Return,
  // logging "ab". The Frobnicate error stops the Third subroutine before "never", and the caller
  // still goes on to "-end".
  env.run(script({"GoSub \"first\"", "SetVar \"[log]\" \"[log]-\"", "GoSub \"Second\"",
                  "SetVar \"[log]\" \"[log]-\"", "GoSub \"Third\"", "SetVar \"[log]\" \"[log]-end\""}));
  // Running past the next label continues; an error inside a subroutine stops only it.
  EXPECT_EQ(env.get("[log]"), "ab-b-c-end");
  // The subroutine's error stays in [LastError] after the caller finishes.
  EXPECT_EQ(env.lastError(), cp("Frobnicate\r\r¡No comprendo este comando!"));
}

// Labels written with tabs and blanks around them: the label check and the jump agree.
TEST(RunLoop, LabelsWithTabsAreFoundByBothLookups) {
  RunEnv env;
  // The labels carry tabs, blanks and a \x01 byte around them. A request with the same surrounding
  // bytes still finds them, but a blank inside the name ("Tab bed") does not.
  env.rt.runState().setSubroutineScript(
      script({"\t:Tabbed\t", "SetVar \"[log]\" \"[log]t\"", "Return", " :Blank \x01", "SetVar \"[log]\" \"[log]b\""}));
  struct Case { const char* label; bool found; const char* log; };
  const Case cases[] = {
      {"Tabbed", true, "t"}, {"\tTABBED\t ", true, "t"}, {":tabbed\t", true, "t"},
      {"Blank", true, "b"}, {"Blank\x01", true, "b"}, {"Tab bed", false, ""},
  };
  for (const Case& c : cases) {
    // hasLabel and the GoSub jump must agree on every case: found labels log their line, and
    // missing ones log nothing.
    EXPECT_EQ(env.rt.runState().hasLabel(c.label), c.found) << c.label;
    env.rt.vars().set("log", "");
    env.run("GoSub \"" + std::string(c.label) + "\"");
    EXPECT_EQ(env.get("[log]"), c.log) << c.label;
  }
}

TEST(RunLoop, GoSubToAMissingLabelStopsTheCaller) {
  RunEnv env;
  // The script holds only label A, so GoSub "B" fails.
  env.rt.runState().setSubroutineScript(":A\r\nReturn");
  env.run(script({"GoSub \"B\"", "SetVar \"[r]\" \"ran\""}));
  // The caller stops at the failed GoSub, so its next line never runs.
  EXPECT_EQ(env.get("[r]"), "");
  EXPECT_EQ(env.lastError(), cp("GoSub\r\rLa acción hace referencia a una subrutina que no existe."));
  // The call depth is back to 0 after the failure.
  EXPECT_EQ(env.rt.runState().depth(), 0);
}

TEST(RunLoop, EndlessGoSubRecursionFailsCleanly) {
  RunEnv env;
  // The subroutine R calls itself with no end condition, raising [n] once per level.
  env.rt.runState().setSubroutineScript(script({":R", "Math \"[n]+1\" \"\" \"[n]\"", "GoSub \"R\""}));
  env.run(script({"GoSub \"R\"", "SetVar \"[r]\" \"back\""}));
  // The depth failure ends the nested calls, and control returns to the caller, which runs its
  // next line.
  EXPECT_EQ(env.get("[r]"), "back");
  // [n] stops one below kMaxDepth, so the GoSub that would reach kMaxDepth is refused before its
  // subroutine runs.
  EXPECT_EQ(env.get("[n]"), std::to_string(RunState::kMaxDepth - 1));
  EXPECT_EQ(env.lastError(), "GoSub\r\rDemasiados niveles de acciones anidadas.");
  // Every level is unwound, leaving depth 0.
  EXPECT_EQ(env.rt.runState().depth(), 0);
}

// A handler that behaves like a Menu choosing its second of three item lines.
void chooseSecondOfThree(CommandCall& c) {
  // The handler does nothing when the call has no evaluator.
  if (!c.ev) return;
  c.ev->setCurrentLine(c.ev->currentLine() + 1);  // advanced by k - 1
  c.ev->setPendingSkip(1);                        // N - k lines after the chosen one
}

TEST(RunLoop, PendingSkipRunsOnlyTheChosenLine) {
  RunEnv env;
  const HandlerBinding menu[] = {{28, chooseSecondOfThree}};
  env.rt.bindHandlers(menu);
  env.run(script({"Menu \"1\" \"1\" \"a|b|c\"", "SetVar \"[log]\" \"[log]a\"", "SetVar \"[log]\" \"[log]b\"",
                  "SetVar \"[log]\" \"[log]c\"", "SetVar \"[log]\" \"[log]-\""}));
  // Only the chosen item "b" runs, "a" and "c" are skipped, and the line after the three items
  // runs normally.
  EXPECT_EQ(env.get("[log]"), "b-");
}

TEST(RunLoop, SelfIsSetForObjectEventsAndClearedAfter) {
  RunEnv env;
  // The run arguments are script, flags, event code, source kind and source name. Event 1 from
  // source kind 3 makes [Self] read as the source name during the script.
  env.run("SetVar \"[seen]\" \"[Self]\"", 0, 1, 3, "Button1");
  EXPECT_EQ(env.get("[seen]"), "Button1");
  // Self is cleared once the script ends.
  EXPECT_EQ(env.rt.self(), "");
  env.run("SetVar \"[seen]\" \"[Self]\"", 0, kEventPageEnter, kSourcePage, "Page1");
  // A page-enter event from a page leaves [Self] empty.
  EXPECT_EQ(env.get("[seen]"), "");
}

// Delay stand-in: runs [inner] nested as the script of the object named by [innerSource]
// (event 1), as an event handled during a wait would.
void runInnerEvent(CommandCall& c) {
  // A request is built from variables, so each test case chooses the nested script and its source
  // name.
  RunRequest r;
  r.script = c.rt.vars().valueOf("[inner]");
  r.eventCode = 1;
  r.sourceKind = 3;
  r.sourceName = c.rt.vars().valueOf("[innerSource]");
  // The nested script runs inside the outer script's handler call, as a second level on the same
  // runtime.
  runScript(c.rt, r);
}

TEST(RunLoop, NestedObjectScriptGivesTheOuterOneItsSelfBack) {
  struct C { const char* name; int outerEvent; const char* outerSource; const char* innerSource;
             const char* seenInner; const char* seenAfter; };
  const C cases[] = {
    {"another object", 1, "Button1", "Timer1", "Timer1", "Button1"},
    {"the same object", 1, "Button1", "Button1", "Button1", "Button1"},
    {"inside a page script", kEventPageEnter, "Page1", "Timer1", "Timer1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunEnv env;
    const HandlerBinding nested[] = {{4, runInnerEvent}};
    env.rt.bindHandlers(nested);
    env.set("[inner]", "SetVar \"[seenInner]\" \"[Self]\"");
    env.set("[innerSource]", c.innerSource);
    env.run(script({"Delay \"1\"", "SetVar \"[seenAfter]\" \"[Self]\""}), 0, c.outerEvent,
            c.outerEvent == 1 ? 3 : kSourcePage, c.outerSource);
    EXPECT_EQ(env.get("[seenInner]"), c.seenInner);
    EXPECT_EQ(env.get("[seenAfter]"), c.seenAfter);
    // No Self remains once both scripts end.
    EXPECT_EQ(env.rt.self(), "");
  }
}

TEST(RunLoop, AbortAndGenerationStopBeforeTheNextLine) {
  RunEnv env;
  // A handler that sets the abort flag; the line after it never runs.
  const HandlerBinding abortIt[] = {{1, [](CommandCall& c) { c.rt.runState().setAborted(true); }}};
  env.rt.bindHandlers(abortIt);
  env.run(script({"SetVar \"[r]\" \"1\"", "AlertBox \"x\" \"y\"", "SetVar \"[r]\" \"2\""}));
  EXPECT_EQ(env.get("[r]"), "1");
  // While aborted, no script starts.
  EXPECT_FALSE(env.run("SetVar \"[r]\" \"3\""));
  EXPECT_EQ(env.get("[r]"), "1");
  // A new generation clears the abort flag; moving it on inside a script stops that script.
  env.rt.runState().newGeneration();
  // Calling newGeneration from inside a script leaves that running script in an older generation,
  // so it stops before "[r]" can become "5".
  const HandlerBinding replace[] = {{1, [](CommandCall& c) { c.rt.runState().newGeneration(); }}};
  env.rt.bindHandlers(replace);
  env.run(script({"SetVar \"[r]\" \"4\"", "AlertBox \"x\" \"y\"", "SetVar \"[r]\" \"5\""}));
  EXPECT_EQ(env.get("[r]"), "4");
}

TEST(RunLoop, HandlerFailureStopsOnlyThatScriptAndRestoresState) {
  RunEnv env;
  // An exception thrown from a handler must not escape the run loop.
  const HandlerBinding thrower[] = {{1, [](CommandCall&) { throw std::bad_alloc(); }}};
  env.rt.bindHandlers(thrower);
  // The run is synchronous and has a Self, so the checks below cover the depth, the sync count and
  // Self together.
  env.run(script({"AlertBox \"x\" \"y\"", "SetVar \"[r]\" \"ran\""}), kFlagSynchronous, 1, 3, "Btn");
  EXPECT_EQ(env.get("[r]"), "");
  // The bad_alloc is reported as the out-of-memory text under the failing command's name, and the
  // next line never runs.
  EXPECT_EQ(env.lastError(), cp("AlertBox\r\r¡No hay suficiente memoria!"));
  EXPECT_EQ(env.rt.runState().depth(), 0);
  // Depth, the sync count and Self are all back to their resting values after the failed run.
  EXPECT_EQ(env.rt.runState().syncCount(), 0);
  EXPECT_EQ(env.rt.self(), "");
}

TEST(RunLoop, LinesAreClassifiedOnceButSubstitutedEachTime) {
  RunEnv env;
  // Unset [acc] starts as 0, and over i = 1 to 4 the sum of i*i is 1+4+9+16 = 30. That holds only
  // if "[i]" and "[acc]" are substituted anew on each pass.
  env.run(script({"Loop \"1\" \"4\" \"[i]\"", "Math \"[acc]+[i]*[i]\" \"\" \"[acc]\"", "ENDLOOP"}));
  EXPECT_EQ(env.get("[acc]"), "30");
}

}  // namespace
}  // namespace rivaze::script::test

namespace rivaze::script::test {
namespace {

TEST(RunLoop, DecimalSymbolInMathAndComparisons) {
  RunEnv env;
  // With the separator ",", Math reads "1,5" and "1.5" alike (both results are "3") and writes
  // decimals with ",".
  env.rt.setDecimalSymbol(",");
  // The If compares 1,5 and 1,25 as the numbers 1.5 and 1.25, so "<" is false and the ELSE branch
  // sets "right".
  env.run(script({"Math \"1,5*2\" \"\" \"[a]\"", "Math \"1.5*2\" \"\" \"[b]\"", "Math \"10/4\" \"2\" \"[c]\"",
                  "Math \"10/4\" \"-1\" \"[d]\"", "If \"1,5\" \"<\" \"1,25\"", "SetVar \"[e]\" \"wrong\"", "ELSE",
                  "SetVar \"[e]\" \"right\"", "ENDIF"}));
  EXPECT_EQ(env.get("[a]"), "3");
  EXPECT_EQ(env.get("[b]"), "3");
  EXPECT_EQ(env.get("[c]"), "2,50");
  EXPECT_EQ(env.get("[d]"), "2,5");
  EXPECT_EQ(env.get("[e]"), "right");
}

TEST(RunLoop, MathCalledWithoutAScript) {
  RunEnv env;
  // Calling dispatch with no evaluator runs Math (id 26) as a bare command. p is indexed from 0
  // here: p[0] is the expression and p[2] the result variable.
  CommandCall call{env.rt, nullptr, 26, 3};
  call.p[0] = "3+";
  call.p[2] = "[r]";
  env.rt.dispatch(call);
  EXPECT_EQ(env.get("[r]"), "Error");
  // With no script line to name, [LastError] holds only the message, with no command prefix and no
  // "\r\r".
  EXPECT_EQ(env.lastError(), cp("Esta ecuación matemática contiene un error de sintaxis."));
}

}  // namespace
}  // namespace rivaze::script::test
