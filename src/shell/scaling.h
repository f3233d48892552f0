// The zoom of the publication: "--scale N" or FOLVANE_SCALE=N (1 to 4 in steps of 0.25, or
// "fit") makes Qt draw every window N times larger at device resolution, while everything the
// publication's scripts see stays in publication pixels.
#pragma once

#include <QSize>

#include <optional>
#include <string_view>

class QString;

namespace rivaze::shell {

// A scale text: a factor from 1 to 4 in steps of 0.25, or "fit" (returned as 0); nothing for
// anything else.
std::optional<double> parseScale(std::string_view text);

// Takes "--scale N" or "--scale=N" out of the arguments (so that the publication never sees
// it); else reads FOLVANE_SCALE. 1 when nothing (valid) asks, 0 for "fit".
double takeScaleRequest(int& argc, char** argv);

// Whether the last takeScaleRequest found a valid option or FOLVANE_SCALE (or prepareScale found
// QT_SCALE_FACTOR set): the user chose the zoom for this run.
bool scaleRequested();

// The value of a "KEY=" line (KEY in capitals, matched without regard to case) of a publication
// text's header, before its first page; nothing when the header has no such line.
std::optional<std::string_view> headerValue(std::string_view text, std::string_view key);

// The container a command line plays: the file after "/R", a single file named alone, else the
// program itself.
QString containerOf(int argc, char** argv);

// The largest factor at which an area fits a screen keeping its proportions (at least 1).
double fitScale(QSize area, QSize screen);

// The publication area and window style a container's publication asks for, read from its text
// before anything else starts; false when it cannot be read.
bool readAreaFacts(const QString& containerPath, QSize& area, int& windowStyle);

// Prepares the scale before the application object exists: the request taken from the
// arguments and, for "fit", the container's area on the screen. Leaves a scale the user set for
// Qt (QT_SCALE_FACTOR) alone. Returns the factor applied (1: none).
double prepareScale(int& argc, char** argv);

}  // namespace rivaze::shell
