// Navigation and menu commands: GotoPage, GotoPageNum, GotoPrevPage, GotoNextPage,
// GotoFirstPage, GotoLastPage, ReturnToPage, StartSlideShow, PauseSlideShow, StopSlideShow,
// ShowMenuItem, HideMenuItem, EnableMenuItem, DisableMenuItem. The main window carries them
// out through the script host.
#pragma once

namespace rivaze::script {

class ScriptRuntime;
class ActionEvaluator;

// True when every line after the running one is empty, a comment or a label.
bool restOfScriptIsInert(const ActionEvaluator& ev);

// Binds the navigation and menu commands' handlers.
void bindNavigationCommands(ScriptRuntime& rt);

}  // namespace rivaze::script
