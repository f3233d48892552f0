// System and utility commands: Random, DateToNum, NumToDate, Delay, SystemInfo, Suspend,
// ShowErrors, LoadIcon, SetMousePos, GetMousePos, ClickMouse, RegistryRead, RegistryWrite, Exit.
#pragma once

#include <QPoint>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rivaze::script {

class ScriptRuntime;

// Day numbers count days from 30 December 1899 (day 0).
std::optional<long long> dateToDayNumber(std::string_view date, std::string_view orderFormat);
std::string dayNumberToDate(long long day, std::string_view format);

// A whole number from 0 to maximum (from maximum to 0 for a negative maximum).
long long randomUpTo(long long maximum);
// Seeds the generator (the runtime seeds it from the clock on first use).
void seedRandom(std::uint64_t seed);

// The pointer's path of SetMousePos: the positions after each step, the target last.
std::vector<QPoint> mousePath(QPoint from, QPoint to);

// An environment variable as SystemInfo reads it (code-page bytes; Windows names such as
// TEMP, USERNAME or WINDIR are answered from this system when the environment lacks them).
std::string environmentValue(std::string_view name);

// Binds the system commands' handlers.
void bindSystemCommands(ScriptRuntime& rt);

}  // namespace rivaze::script
