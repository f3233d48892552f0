// The timer's commands, bound from the objects layer: TimerStart and TimerStop.
#pragma once

namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::objects {

class TFVPageList;

// Binds TimerStart and TimerStop to the objects of these pages.
void bindTimerCommands(script::ScriptRuntime& rt, TFVPageList* pages);

// The shortest period a timer runs with and the longest one it accepts, in milliseconds.
inline constexpr long long kMinTimerInterval = 10;
inline constexpr long long kMaxTimerInterval = 2147483647;

}  // namespace rivaze::objects
