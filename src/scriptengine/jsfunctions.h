// Function files in other script languages, run on QJSEngine: the "Publication" object a
// body reaches the runtime through, the time-out watchdog, and the runner Call hands them to.
#pragma once

#include <QObject>
#include <QString>
#include <string>
#include <string_view>

#include "script/functions.h"

class QJSEngine;

namespace rivaze::script { class ScriptRuntime; }

namespace rivaze::scriptengine {

// Time-out of a body when [WSHTimeOut] is empty or unreadable; -1 there means no limit.
inline constexpr int kDefaultScriptTimeoutMs = 10000;

// The bridge a body sees as "Publication": runs action lines at once (with the caller's
// flags, event 60) and reads and sets variables.
class PublicationBridge : public QObject {
  Q_OBJECT
 public:
  PublicationBridge(script::ScriptRuntime& rt, QJSEngine& engine, int flags, QString language);

  Q_INVOKABLE void fvExecAction(const QString& action);
  Q_INVOKABLE QString fvGetVar(const QString& varName);
  Q_INVOKABLE void fvSetVar(const QString& varName, const QString& value);

 private:
  script::ScriptRuntime& rt_;
  QJSEngine& engine_;
  int flags_;
  QString language_;
};

// Whether a language name is one this engine runs ("JScript", "JavaScript", any case).
bool isJavaScriptLanguage(std::string_view language);
// Time-out in ms from a [WSHTimeOut] text: empty or unreadable gives the default, -1 none.
int scriptTimeoutMs(std::string_view text);
// Runs a body with a fresh engine; the outcome Call reports.
script::ForeignOutcome runJavaScript(script::ScriptRuntime& rt, const script::ForeignCall& call);
// The runner for Call: JavaScript bodies run, other languages are unsupported.
script::ForeignOutcome runForeignFunction(script::ScriptRuntime& rt, const script::ForeignCall& call);
// Installs runForeignFunction as the runner of other languages.
void installScriptEngine();

}  // namespace rivaze::scriptengine
