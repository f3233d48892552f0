// The script commands that open pop-ups: Balloon, StickyNote, PopUpImage, Menu and MenuEx.
#pragma once

#include <QPointer>
#include <QWidget>

namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::windows {

// The pop-ups one publication has up while its command waits for them: one of each kind at a
// time (a request made meanwhile shows nothing, a second menu closes the first).
struct PublicationPopups {
  QPointer<QWidget> balloon, note, picture, menu;
};

// Binds the commands of this family into a runtime over a publication's pop-ups (which must
// outlive the binding).
void bindPopupCommands(script::ScriptRuntime& rt, PublicationPopups& popups);

}  // namespace rivaze::windows
