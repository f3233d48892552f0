// The screen-saver roles of a player run under a name ending ".SCR": the run mode read from the
// name and the first parameter, the preview drawn inside another program's window, and what
// the main window takes on in the other roles.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace rivaze::shell {

class TWorkForm;

// The run mode and the window the system names for it.
struct SaverStart {
  int runMode = 0;              // 0 ordinary; 1 configure; 2 configure for the active window;
                                // 3 run full screen; 4 preview; 5 change the password
  unsigned long window = 0;     // roles 4 and 5: the second parameter in decimal (0: none)
};

// Whether a program name ends ".SCR" (any case).
bool isSaverName(const QString& programName);

// The run mode of a program under that name given these parameters: none unless the name is a
// screen saver's; else from the second character of the first parameter ("/c", "/s", "/p",
// "/a"), with the window of "/p" and "/a" from the second parameter.
SaverStart saverRunMode(const QString& programName, const QStringList& params);

// The preview role: the container's preview picture (black without one) drawn scaled inside
// window `parent` until that window goes. Exit status 0 then; 1 when the preview could not be
// made (no X11 display, no such window).
int runPreview(const QString& containerPath, unsigned long parent);

// The preview picture named by the container's header, decoded; null when there is none.
QImage previewImageOf(const QString& containerPath);

// What the main window takes on in the roles that show it, once created: the owner of role 2
// (the window active at the start), the blank cursor and pop-ups that close on a move with
// MouseExit in role 3.
void prepareSaverWindow(TWorkForm& form, int runMode, unsigned long foreground);

// Brings back the window that was active at the start of roles 2 and 3.
void restoreForeground(int runMode, unsigned long foreground);

}  // namespace rivaze::shell
