// The publication's help: HelpTopic and F1 open the help file at a topic or at its contents.
// Compiled HTML help (.chm) shows in our own help window; other documents go to the desktop.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>

namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::windows {

// A topic as a page name: only "#", "-", ".", "_", digits and unaccented letters kept, ".html"
// added unless the result already holds it (in any case). Empty stays empty.
QString helpPage(const QString& topic);

// One publication's help: its help-file setting and the help window it opened, which goes
// with it.
class PublicationHelp {
 public:
  PublicationHelp() = default;
  ~PublicationHelp() { closeWindow(); }
  PublicationHelp(const PublicationHelp&) = delete;
  PublicationHelp& operator=(const PublicationHelp&) = delete;

  // The help-file setting (as the publication text gives it).
  void setFile(const std::string& setting) { file_ = setting; }
  const std::string& file() const { return file_; }
  // Opens a help file (a host path) at a topic (empty: its contents); a compiled help file
  // replaces this publication's help window. Headless, prints "help: <file>::/<page>" instead
  // of showing it. False with error set when it cannot be shown.
  bool show(const QString& path, const QString& topic, std::string& error);
  // The help window while it is open (tests), else null.
  QWidget* window() const { return window_.data(); }
  void closeWindow() { delete window_.data(); }

 private:
  std::string file_;
  QPointer<QWidget> window_;
};

// Binds HelpTopic over a publication's help (which must outlive the binding).
void bindHelpCommand(script::ScriptRuntime& rt, PublicationHelp& help);

}  // namespace rivaze::windows
