// Event scripts: posted actions between script lines, synchronous scripts, nesting, labels,
// the abort flag and the shell's entry points.
#include <gtest/gtest.h>

#include <QTimer>
#include <memory>

#include "run_fixture.h"
#include "script/registry.h"

namespace rivaze::script::test {
namespace {

QObject* g_receiver = nullptr;

// AlertBox stand-in: posts its raw parameter 2 as a script to the receiver, with "'" standing
// for a double quote and "|" for a line break.
void postFromScript(CommandCall& c) {
  std::string text = c.ev->rawParam(2);
  std::string out;
  for (char ch : text) {
    if (ch == '\'') out += '"';
    else if (ch == '|') out += "\r\n";
    else out += ch;
  }
  postAction(c.rt, g_receiver, out, 1, 0);
}

// Delay stand-in: records the nesting depth and synchronous count in [depths].
void recordDepth(CommandCall& c) {
  auto& st = c.rt.runState();
  c.rt.vars().set("[depths]", c.rt.vars().valueOf("[depths]") + std::to_string(st.depth()) + "/" +
                                  std::to_string(st.syncCount()) + ";");
}

struct EventEnv : RunEnv {
  std::unique_ptr<ActionReceiver> receiver;
  EventEnv() {
    app();
    receiver = std::make_unique<ActionReceiver>(rt);
    g_receiver = receiver.get();
    const HandlerBinding bindings[] = {{1, postFromScript}, {4, recordDepth}};
    rt.bindHandlers(bindings);
    QCoreApplication::processEvents();
  }
  ~EventEnv() { g_receiver = nullptr; }
};

TEST(Events, PostedActionRunsBetweenTwoLines) {
  EventEnv env;
  env.run(script({"SetVar \"[log]\" \"1\"", "AlertBox \"1\" \"SetVar '[log]' '[log]P'\"",
                  "SetVar \"[log]\" \"[log]2\""}));
  EXPECT_EQ(env.get("[log]"), "1P2");
  EXPECT_EQ(env.rt.runState().pendingPosted(), 0);
}

// Balloon stand-in: posts its raw parameter 1 like postFromScript, then ends the script by its
// parameter 2: 0 not at all, 1 Return, 2 a script error's stop, 3 a jump to the line after the
// last, 4 a jump beyond that.
void postThenEnd(CommandCall& c) {
  std::string out;
  for (char ch : c.ev->rawParam(1)) out += ch == '\'' ? '"' : ch;
  postAction(c.rt, g_receiver, out, 1, 0);
  const int how = std::stoi(c.param(2));
  if (how == 1) c.ev->requestReturn();
  else if (how == 2) c.ev->stop();
  else if (how == 3) c.ev->setCurrentLine(c.ev->lineCount());
  else if (how == 4) c.ev->setCurrentLine(c.ev->lineCount() + 1);
}

// An event posted by the last line a script runs gets in before the script ends when the script
// runs off its end; a line that ends it at once (Return, an error, a jump past the end) lets
// the event wait for the next look at the queue.
TEST(Events, EventPostedByTheLastLineRunsBeforeTheScriptEndsOnlyWhenItRunsOffItsEnd) {
  struct C { const char* name; std::string text; const char* atEnd; };
  const auto post = [](const char* how) {
    return "Balloon \"SetVar '[log]' '[log]P'\" \"" + std::string(how) + "\"";
  };
  const C cases[] = {
    {"one line", post("0"), "P"},
    {"after other lines", script({"SetVar \"[log]\" \"1\"", post("0")}), "1P"},
    {"Return", script({post("1"), "SetVar \"[log]\" \"x\""}), ""},
    {"stopped", post("2"), ""},
    {"jump to the line after the last", script({post("3"), "SetVar \"[log]\" \"x\""}), "P"},
    {"jump beyond", script({post("4"), "SetVar \"[log]\" \"x\""}), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventEnv env;
    const HandlerBinding balloon[] = {{2, postThenEnd}};
    env.rt.bindHandlers(balloon);
    env.run(c.text);
    EXPECT_EQ(env.get("[log]"), c.atEnd);
    QCoreApplication::processEvents();
    EXPECT_EQ(env.rt.runState().pendingPosted(), 0);
    EXPECT_EQ(env.get("[log]"), std::string(c.atEnd).empty() ? "P" : c.atEnd);
  }
}

TEST(Events, SynchronousScriptIsNotEntered) {
  EventEnv env;
  env.run(script({"SetVar \"[log]\" \"1\"", "AlertBox \"1\" \"SetVar '[log]' '[log]P'\"",
                  "SetVar \"[log]\" \"[log]2\"", "Delay \"0\""}),
          kFlagSynchronous);
  EXPECT_EQ(env.get("[log]"), "12");
  EXPECT_EQ(env.get("[depths]"), "1/1;");
  EXPECT_EQ(env.rt.runState().syncCount(), 0);
  QCoreApplication::processEvents();  // the main loop runs it afterwards
  EXPECT_EQ(env.get("[log]"), "12P");
}

// Beep stand-in: Suspend by its parameter ("1" on, else off).
void suspendByParam(CommandCall& c) { c.ev->suspendEvents(c.param(1) == "1"); }

TEST(Events, SuspendedScriptsLetNothingInUntilTheyResumeOrEnd) {
  EventEnv env;
  const HandlerBinding suspend[] = {{134, suspendByParam}};
  env.rt.bindHandlers(suspend);
  env.run(script({"Suspend \"1\"", "AlertBox \"1\" \"SetVar '[log]' '[log]P'\"", "SetVar \"[log]\" \"[log]1\"",
                  "Suspend \"0\"", "SetVar \"[log]\" \"[log]2\"", "Suspend \"1\"",
                  "AlertBox \"1\" \"SetVar '[log]' '[log]Q'\"", "SetVar \"[log]\" \"[log]3\"", "Delay \"0\""}));
  EXPECT_EQ(env.get("[log]"), "1P23");
  EXPECT_EQ(env.get("[depths]"), "1/1;");
  EXPECT_EQ(env.rt.runState().syncCount(), 0);  // the script's own raise is taken back
  QCoreApplication::processEvents();
  EXPECT_EQ(env.get("[log]"), "1P23Q");
}

TEST(Events, EscapeGetsInOnlyWhenItMayCloseThePublication) {
  struct C { bool mayClose; bool pending; const char* log; };
  const C cases[] = {{true, true, "1P2"}, {true, false, "12"}, {false, true, "12"}};
  for (const auto& c : cases) {
    EventEnv env;
    env.rt.runState().hooks().escapeMayClose = [&] { return c.mayClose; };
    env.rt.runState().hooks().escapePending = [&] { return c.pending; };
    env.run(script({"SetVar \"[log]\" \"1\"", "AlertBox \"1\" \"SetVar '[log]' '[log]P'\"",
                    "SetVar \"[log]\" \"[log]2\""}),
            kFlagSynchronous);
    EXPECT_EQ(env.get("[log]"), c.log) << c.mayClose << c.pending;
    QCoreApplication::processEvents();
  }
}

TEST(Events, PostedActionsRunInPostingOrderNestedInTheScript) {
  EventEnv env;
  postAction(env.rt, g_receiver, "SetVar \"[log]\" \"[log]a\"\r\nDelay \"0\"", 1, 0);
  postAction(env.rt, g_receiver, "SetVar \"[log]\" \"[log]b\"", 1, 0);
  postAction(env.rt, g_receiver, "SetVar \"[log]\" \"[log]c\"", 1, 0);
  env.run(script({"SetVar \"[log]\" \"[log]1\"", "SetVar \"[log]\" \"[log]2\"",
                  "AlertBox \"1\" \"SetVar '[log]' '[log]d'|Delay '0'\"", "SetVar \"[log]\" \"[log]3\"",
                  "Delay \"0\""}));
  // The first pass between lines runs all three in order; "d" runs after the line that posted it.
  EXPECT_EQ(env.get("[log]"), "1abc2d3");
  EXPECT_EQ(env.get("[depths]"), "2/0;2/0;1/0;");
}

TEST(Events, PostedLabelsCallTheSubroutineScript) {
  EventEnv env;
  env.rt.runState().setSubroutineScript(script({":Done", "SetVar \"[log]\" \"[log]L\"", "Delay \"0\"",
                                                   "Return", ":Other", "SetVar \"[log]\" \"[log]O\""}));
  postAction(env.rt, g_receiver, "done", kPostedLabelKind, 0);
  postAction(env.rt, g_receiver, "missing", kPostedLabelKind, 0);  // does nothing, reports nothing
  postAction(env.rt, g_receiver, "", 1, 0);                        // nothing is posted
  QCoreApplication::processEvents();
  EXPECT_EQ(env.get("[log]"), "L");
  EXPECT_EQ(env.get("[depths]"), "1/0;");
  EXPECT_EQ(env.lastError(), "");
  EXPECT_TRUE(env.rt.runState().hasLabel(" other "));
  EXPECT_TRUE(env.rt.runState().hasLabel(":DONE"));
  EXPECT_FALSE(env.rt.runState().hasLabel("Missing"));
  EXPECT_TRUE(callLabel(env.rt, "Other", 0));
  EXPECT_FALSE(callLabel(env.rt, "Missing", 0));
  EXPECT_EQ(env.get("[log]"), "LO");
}

TEST(Events, PostedActionsWaitWhileAbortedAndDiscardedOnesAreForgotten) {
  EventEnv env;
  env.rt.runState().setAborted(true);
  postAction(env.rt, g_receiver, "SetVar \"[log]\" \"ran\"", 1, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(env.get("[log]"), "");
  env.rt.runState().setAborted(false);
  auto doomed = std::make_unique<ActionReceiver>(env.rt);
  postAction(env.rt, doomed.get(), "SetVar \"[log]\" \"ran\"", 1, 0);
  EXPECT_EQ(env.rt.runState().pendingPosted(), 1);
  doomed.reset();  // its pending events are deleted with it
  EXPECT_EQ(env.rt.runState().pendingPosted(), 0);
  EXPECT_EQ(env.get("[log]"), "");
  // Label calls and event scripts do not start after a close was allowed.
  env.rt.runState().setSubroutineScript(":L\r\nSetVar \"[log]\" \"label\"");
  env.rt.runState().setAborted(true);
  EXPECT_FALSE(callLabel(env.rt, "L", 0));
  EXPECT_FALSE(runScript(env.rt, "SetVar \"[log]\" \"script\"", "", 0, kEventActivate));
  EXPECT_EQ(env.get("[log]"), "");
}

// Two runtimes keep their own run state: aborting one stops nothing of the other, and a posted
// action counts only with the runtime it was posted for.
TEST(Events, EachRuntimeKeepsItsOwnRunState) {
  EventEnv env;
  ScriptRuntime other;
  bindAllFamilies(other);
  ActionReceiver otherReceiver(other);
  other.runState().setAborted(true);
  other.runState().setSubroutineScript(":Only\r\nReturn");
  EXPECT_FALSE(env.rt.runState().aborted());
  EXPECT_FALSE(env.rt.runState().hasLabel("Only"));
  postAction(other, &otherReceiver, "SetVar \"[log]\" \"ran\"", 1, 0);
  EXPECT_EQ(other.runState().pendingPosted(), 1);
  EXPECT_EQ(env.rt.runState().pendingPosted(), 0);
  EXPECT_TRUE(env.run("SetVar \"[x]\" \"1\""));
  EXPECT_EQ(env.get("[x]"), "1");
  QCoreApplication::processEvents();  // delivered to an aborted runtime: nothing runs
  EXPECT_EQ(other.vars().valueOf("[log]"), "");
  EXPECT_EQ(other.runState().pendingPosted(), 0);
  EXPECT_FALSE(runScript(other, "SetVar \"[log]\" \"ran\"", "", 0, kEventActivate));
}

// An action still queued when its runtime goes is dropped later without touching that runtime
// (a memory checker sees a read of the freed runtime here otherwise).
TEST(Events, ActionOutlivingItsRuntimeIsDroppedSafely) {
  app();
  QObject sink;  // receives nothing before the runtime is gone
  auto rt = std::make_unique<ScriptRuntime>();
  postAction(*rt, &sink, "SetVar \"[log]\" \"ran\"", 1, 0);
  postAction(*rt, &sink, "Other", kPostedLabelKind, 0);
  EXPECT_EQ(rt->runState().pendingPosted(), 2);
  rt.reset();
  QCoreApplication::removePostedEvents(&sink);  // deletes both events
  ScriptRuntime fresh;
  EXPECT_EQ(fresh.runState().pendingPosted(), 0);
}

TEST(Events, OtherEventsGetInDuringALongScript) {
  EventEnv env;
  QTimer::singleShot(0, [&] { env.set("[flag]", "set"); });
  env.run(script({"While \"[flag]\" \"=\" \"\"", "Math \"[n]+1\" \"\" \"[n]\"", "If \"[n]\" \">\" \"5000000\"",
                  "ExitWhile", "ENDIF", "ENDWHILE"}));
  EXPECT_EQ(env.get("[flag]"), "set");
  EXPECT_LT(std::stoll(env.get("[n]")), 5000000);
}

// Queues a window message to the receiver whose handling appends "Q" to [log] (a menu command
// posted to the main window, a window asked to close); it goes with the receiver.
void queueMessage(ScriptRuntime& rt) {
  QMetaObject::invokeMethod(
      g_receiver, [&rt] { rt.vars().set("[log]", rt.vars().valueOf("[log]") + "Q"); }, Qt::QueuedConnection);
}

// A window message queued by a command of another family, or by a plug-in command, is handled
// before the next line, however soon that line comes; so is each of several in a row.
TEST(Events, MessagesQueuedByACommandAreHandledBeforeTheNextLine) {
  struct C { const char* name; std::string text; const char* seen; };
  const C cases[] = {
    {"another family's command", script({"SetVar \"[a]\" \"1\"", "Menu \"0\" \"0\" \"x\"", "SetVar \"[seen]\" \"[log]\""}),
     "Q"},
    {"a plug-in command", script({"SetVar \"[a]\" \"1\"", "QueueIt", "SetVar \"[seen]\" \"[log]\""}), "Q"},
    {"several in a row",
     script({"SetVar \"[a]\" \"1\"", "Menu \"0\" \"0\" \"x\"", "SetVar \"[seen]\" \"[log]\"", "QueueIt",
             "SetVar \"[seen]\" \"[seen],[log]\"", "Menu \"0\" \"0\" \"x\"", "QueueIt",
             "SetVar \"[seen]\" \"[seen],[log]\""}),
     "Q,QQ,QQQQ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventEnv env;
    const HandlerBinding menu[] = {{28, [](CommandCall& call) { queueMessage(call.rt); }}};
    env.rt.bindHandlers(menu);
    CommandGroup* plugin = env.rt.registry().createGroup("Queuer", "queuer.so", 1);
    env.rt.registry().registerCommand(plugin, 1, "QueueIt", {}, 0, 0);
    env.rt.runState().pluginCommand() = [](CommandCall& call, const CommandGroup&, const CommandRecord&) {
      queueMessage(call.rt);
    };
    env.run(c.text);
    EXPECT_EQ(env.get("[seen]"), c.seen);
  }
}

TEST(Events, ShutdownActionMayRefuseTheClose) {
  struct C { const char* action; bool allowed; };
  const C cases[] = {
    {"SetVar \"[src]\" \"[ShutdownSource]/[ShutdownStatus]\"", true},
    {"SetVar \"[ShutdownStatus]\" \"false\"", false},
    {"SetVar \"[ShutdownStatus]\" \"true\"", true},
    {"", true},
  };
  for (const auto& c : cases) {
    EventEnv env;
    EXPECT_EQ(shell_events::shutdown(env.rt, c.action, "CloseButton"), c.allowed) << c.action;
    EXPECT_EQ(env.get("[ShutdownStatus]"), "");
    EXPECT_EQ(env.get("[ShutdownSource]"), "");
  }
  EventEnv env;
  shell_events::shutdown(env.rt, "SetVar \"[src]\" \"[ShutdownSource]/[ShutdownStatus]\"", "Exit");
  EXPECT_EQ(env.get("[src]"), "Exit/TRUE");
}

TEST(Events, ShellEntryPointsCarryTheirContext) {
  EventEnv env;
  const HandlerBinding ctx[] = {{4, [](CommandCall& c) {
    c.rt.vars().set("[ctx]", std::to_string(c.ev->eventCode()) + "/" + std::to_string(c.ev->sourceKind()) +
                                 "/" + c.ev->sourceName() + "/" + std::to_string(c.ev->flags()));
  }}};
  env.rt.bindHandlers(ctx);
  struct C { std::function<void()> fire; const char* ctx; };
  const std::string s = "Delay \"0\"";
  const C cases[] = {
    {[&] { shell_events::startup(env.rt, s); }, "52/26//0"},
    {[&] { shell_events::pageEnter(env.rt, s, "Inicio"); }, "50/25/Inicio/0"},
    {[&] { shell_events::pageExit(env.rt, s, "Inicio"); }, "51/25/Inicio/1"},
    {[&] { shell_events::pageChange(env.rt, s); }, "56/26//1"},
    {[&] { shell_events::menuItem(env.rt, s, "mnuAyuda", "", false, false); }, "23/26/mnuAyuda/0"},
    {[&] { shell_events::menuItem(env.rt, s, "mnuTray", "", false, true); }, "24/26/mnuTray/0"},
    {[&] { shell_events::activation(env.rt, s, true); }, "54/26//0"},
    {[&] { shell_events::activation(env.rt, s, false); }, "55/26//0"},
    {[&] { shell_events::idleReturn(env.rt, s); }, "57/26//0"},
    {[&] { shell_events::ddeMacro(env.rt, s); }, "59/26//0"},
    {[&] { shell_events::external(env.rt, s); }, "61/27//0"},
  };
  for (const auto& c : cases) {
    env.set("[ctx]", "");
    c.fire();
    EXPECT_EQ(env.get("[ctx]"), c.ctx);
  }
}

TEST(Events, PageExitRefusesPageChanges) {
  EventEnv env;
  shell_events::pageExit(env.rt, "GotoPage \"Two\"", "One");
  EXPECT_EQ(env.lastError(), cp("GotoPage\r\rAquí no se permiten las acciones de cambio de página."));
}

TEST(Events, MenuItemStoresItsCheckMark) {
  EventEnv env;
  shell_events::menuItem(env.rt, "SetVar \"[seen]\" \"[opt]\"", "mnuOpt", "[opt]", true, false);
  EXPECT_EQ(env.get("[seen]"), "Checked");
  shell_events::menuItem(env.rt, "", "mnuOpt", "[opt]", false, false);
  EXPECT_EQ(env.get("[opt]"), "");
}

TEST(Events, CommandLineHandOverPostsItsLabel) {
  EventEnv env;
  env.rt.runState().setSubroutineScript(":CommandLine_OnChange\r\nSetVar \"[cl]\" \"changed\"");
  shell_events::commandLineHandOver(env.rt, g_receiver);
  EXPECT_EQ(env.get("[cl]"), "");
  QCoreApplication::processEvents();
  EXPECT_EQ(env.get("[cl]"), "changed");
}

}  // namespace
}  // namespace rivaze::script::test
