// --help and --version of the player, as data, printed without a display.
#include "shell/command_line.h"

#include "script/runtime.h"
#include "script/variables.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace rivaze::shell {

namespace {

// One line of the help: what is written and what it does.
struct HelpLine {
  // Left column, padded by appendTable to 26 characters.
  const char* form;
  const char* meaning;
};

const HelpLine kUsage[] = {
    {"RIVaze5 FILE", "plays the publication of FILE: a package (.pkg), a publication program (.exe) or a player copy"},
    {"RIVaze5 /R FILE", "the same, the way a publication program starts its player"},
    {"RIVaze5 /R FILE /KPage", "starts on the page named Page"},
    {"RIVaze5 /R FILE /B", "prints without the print dialog"},
    {"NAME.scr /s | /c | /p ID | /a", "under a name ending .scr: runs as a screen saver, configures it, draws its "
                                      "preview into the X11 window ID (decimal), or changes nothing (password)"},
    {"RIVaze5 --scale N FILE", "shows the publication N times larger (1 to 4 in steps of 0.25; 'fit': full-screen "
                               "publications fill the screen); scripts still see publication pixels. While "
                               "playing, Ctrl+Plus, Ctrl+Minus and Ctrl+0 change it (unless the publication uses "
                               "those keys); the last zoom of each publication is used at its next start"},
    {"RIVaze5 --confined FILE", "plays the publication confined by the kernel (Landlock): it reads only its own "
                                "folder and the system's libraries, writes only its data folder "
                                "~/.local/share/rivaze/confined/<id>, starts no programs and opens no TCP "
                                "connection; --confined=best-effort also plays where the kernel has no Landlock, "
                                "--allow-net lets it use the network"},
    {"RIVaze5 --compat FILE...", "reports what the publications use that this player cannot do yet (--json: as JSON)"},
    {"RIVaze5 --help", "prints this text"},
    {"RIVaze5 --version", "prints the player's version and the versions it reports to publications"},
};

const HelpLine kEnvironment[] = {
    {"FOLVANE_HEADLESS=1", "no window on screen: every dialog prints 'dialog: <title>: <text>' and takes its default"},
    {"FOLVANE_TRACE=file", "writes a trace of scripts, lines and variables to file ('-': standard error)"},
    {"FOLVANE_REGISTRY_DIR=dir", "keeps the registry the publications read and write in dir"},
    {"FOLVANE_DRIVE_X=dir", "drive X: of the publications' Windows paths is dir"},
    {"FOLVANE_SCALE=N", "the zoom, as --scale"},
    {"FOLVANE_CONFINED=1", "plays confined, as --confined ('best-effort': as --confined=best-effort)"},
    {"FOLVANE_PRINT_PDF_DIR=dir", "every print job becomes a PDF file in dir instead of going to a printer"},
    {"FOLVANE_CONFINED_DATA=dir", "a confined run keeps its data folder <id> in dir instead of "
                                  "~/.local/share/rivaze/confined"},
    {"FOLVANE_PREVIEW_DIR=dir", "once the start-up script has run, every page is drawn into dir as "
                                "NNN-<title>.png with index.html, and the player ends without the shutdown "
                                "script (FOLVANE_PREVIEW_SCALE=N: the pictures' size, 1 by default); "
                                "folvane-pack snapshot --run-start uses it"},
    {"SSL_CERT_FILE=file, SSL_CERT_DIR=dirs", "HTTPS and SMTP over TLS also trust the authorities these name"},
    {"RIVAZE_WEB_CONSOLE=1", "the console messages of the pages browser objects show go to standard error"},
};

// Printed in the order written, not by number.
const HelpLine kExitCodes[] = {
    {"0", "the publication ended normally"},
    {"2", "wrong command line, the file holds no publication, or it cannot be played confined here"},
    {"1", "the screen-saver preview has no window to draw into"},
    {"100", "the publication cannot be read (a damaged container)"},
};

// Appends a titled table of help lines.
void appendTable(std::string& out, const char* title, const HelpLine* lines, std::size_t n) {
  out += title;
  out += ":\n";
  for (std::size_t i = 0; i < n; ++i) {
    std::string form = lines[i].form;
    // A form shorter than 26 characters is padded, so "  ", the form and a space put each meaning
    // after 29 characters; "RIVaze5 --help" gets 12 spaces.
    if (form.size() < 26) form.resize(26, ' ');
    else form += "\n" + std::string(28, ' ');
    out += "  " + form + " " + lines[i].meaning + "\n";
  }
}

}  // namespace

std::string helpText() {
  std::string out = "RIVaze5 plays Folvane 5 publications: pages, objects and action scripts carried in a\n"
                    "container appended to a program or written as a package.\n\n";
  appendTable(out, "Usage", kUsage, std::size(kUsage));
  // An empty line between tables.
  out += "\n";
  appendTable(out, "Environment", kEnvironment, std::size(kEnvironment));
  out += "\n";
  appendTable(out, "Exit status", kExitCodes, std::size(kExitCodes));
  return out;
}

std::string versionText(const std::string& version) {
  // The values come from a runtime that has run no script, so they are the ones a publication sees
  // at start.
  script::ScriptRuntime rt;
  script::VariableStore& vars = rt.vars();
  return "RIVaze5 " + version + "\nReports to publications: player version " + vars.valueOf("[FolvaneVersion]") +
         ", system platform " + vars.valueOf("[WindowsPlatform]") + ", system version " +
         vars.valueOf("[WindowsVer]") + "\n";
}

std::optional<int> handleLongOptions(int argc, char** argv, const std::string& version) {
  // Only the first argument is looked at; nothing, meaning go on starting, when it does not begin
  // with "--" or options follow a file name.
  if (argc < 2 || std::strncmp(argv[1], "--", 2) != 0) return std::nullopt;
  const std::string_view option = argv[1];
  // Printed and ended with status 0 before any display is needed.
  if (option == "--help") {
    std::fputs(helpText().c_str(), stdout);
    return 0;
  }
  if (option == "--version") {
    std::fputs(versionText(version).c_str(), stdout);
    return 0;
  }
  // Recognised options are passed through with nothing returned so that the start-up parses them.
  if (option == "--compat") return std::nullopt;  // the start-up prints the report
  // The zoom is taken out of the arguments by the start-up.
  if (option == "--scale" || option.substr(0, 8) == "--scale=") return std::nullopt;
  // So are the confinement options.
  if (option == "--confined" || option.substr(0, 11) == "--confined=" || option == "--allow-net") return std::nullopt;
  // An unknown option ends with status 2, the help's code for a wrong command line.
  std::fprintf(stderr, "RIVaze5: unknown option %s (RIVaze5 --help lists the options)\n", argv[1]);
  return 2;
}

}  // namespace rivaze::shell
