// The compatibility report: what a publication uses (commands, object keys, header settings,
// embedded files) that this player cannot carry out, and whether it will play here. Every
// verdict comes from the player's own tables: the command registry with its handlers, the
// object types' key table and the header reader's table of settings it does not carry out.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>
#include <string>
#include <vector>

namespace rivaze::shell {

enum class Verdict { Plays = 0, PlaysWithGaps = 1, WillNotStart = 2 };

// Where something is first used: "page "Inicio", object "Next", OBJACTION" and a line (0: none).
struct Place {
  std::string where;
  int line = 0;
};

struct CommandFinding {
  std::string word;    // as the registry spells it, else as first written
  std::string status;  // "works", "not available", "unknown", "run time"
  std::string why;
  int uses = 0;
  Place first;
};

// An object key read and not acted on (key empty: the type as a whole).
struct ObjectFinding {
  int type = 0;
  std::string typeLabel;
  std::string key;  // without "="
  std::string why;
  int uses = 0;
  Place first;
};

struct SettingFinding {
  std::string setting;  // "Key=value"
  std::string why;
};

// One embedded file with its category ("plug-in", "font", "function file", "sound", "video",
// "MIDI", "Flash movie", "picture", "other") and what happens to it here.
struct FileFinding {
  std::string name;
  std::string category;
  std::string detail;
  bool gap = false;
};

// What a publication would lose when played confined (--confined): a command, a file or a
// setting, and what happens to it there.
struct ConfinedFinding {
  std::string what;
  std::string why;
  int uses = 0;  // 0: not counted (a file or a setting)
  Place first;
};

struct CompatReport {
  std::string file;    // as given on the command line (UTF-8)
  std::string source;  // "container", "package" or "publication text"
  std::string title;
  Verdict verdict = Verdict::Plays;
  std::string error;   // why it will not start
  std::vector<std::string> gaps;  // what a viewer notices first comes first
  std::vector<CommandFinding> commands;
  std::vector<ObjectFinding> objects;
  std::vector<SettingFinding> settings;
  std::vector<FileFinding> files;
  std::vector<ConfinedFinding> confined;  // does not change the verdict
};

// Builds the report on a container, a package or a publication text.
CompatReport compatReport(const QString& path);

// The readable text and the JSON form (an array of reports) of a set of reports.
std::string compatText(const std::vector<CompatReport>& reports);
std::string compatJson(const std::vector<CompatReport>& reports);

// The exit status of a set of reports: 0 all play, 1 some play with gaps, 2 some will not start.
int compatExitCode(const std::vector<CompatReport>& reports);

// The command-line front end: "[--json] FILE…" printed to out; returns the exit status
// (2 with a usage text on err when no file is given).
int runCompat(const QStringList& args, std::FILE* out, std::FILE* err);

}  // namespace rivaze::shell
