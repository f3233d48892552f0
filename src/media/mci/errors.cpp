// Texts of the MCI error numbers.
#include "media/mci/errors.h"

#include <array>
#include <utility>

namespace rivaze::media::mci {

namespace {

// One row of the lookup: an MCI error number and its text. kErrors holds one row per number of the
// Error enum except kOk, and errorText searches it in order.
struct ErrorEntry {
  int code;
  const char* text;
};

// Our own wording, one entry per number the interpreter reports.
constexpr std::array kErrors{
    ErrorEntry{kInvalidDeviceId, "MCI: the device identifier is not valid."},
    ErrorEntry{kUnrecognizedKeyword, "MCI: a word of the command is not understood by this device."},
    ErrorEntry{kUnrecognizedCommand, "MCI: the command is not known."},
    ErrorEntry{kHardware, "MCI: the media device failed."},
    ErrorEntry{kInvalidDeviceName, "MCI: no device is open under that name."},
    ErrorEntry{kDeviceOpen, "MCI: that device or file is already open; use an alias."},
    ErrorEntry{kCannotLoadDriver, "MCI: the media back end could not be started."},
    ErrorEntry{kMissingCommandString, "MCI: the command text is empty."},
    ErrorEntry{kParamOverflow, "MCI: the answer does not fit the return buffer."},
    ErrorEntry{kMissingStringArgument, "MCI: a word of the command needs a value."},
    ErrorEntry{kBadInteger, "MCI: a number was expected."},
    ErrorEntry{kDriverInternal, "MCI: the media back end reported an internal error."},
    ErrorEntry{kMissingParameter, "MCI: the command needs a parameter."},
    ErrorEntry{kUnsupportedFunction, "MCI: this device cannot do that."},
    ErrorEntry{kFileNotFound, "MCI: the file was not found."},
    ErrorEntry{kDeviceNotReady, "MCI: the device is not ready."},
    ErrorEntry{kInternal, "MCI: an internal error occurred."},
    ErrorEntry{kCannotUseAll, "MCI: \"all\" cannot be used with this command."},
    ErrorEntry{kExtensionNotFound, "MCI: no device type plays files with that extension."},
    ErrorEntry{kOutOfRange, "MCI: the position is outside the medium."},
    ErrorEntry{kFlagsNotCompatible, "MCI: these words cannot be used together."},
    ErrorEntry{kDeviceTypeRequired, "MCI: the device type must be given."},
    ErrorEntry{kDuplicateAlias, "MCI: that alias is already in use."},
    ErrorEntry{kBadConstant, "MCI: the value given is not one this word takes."},
    ErrorEntry{kMissingDeviceName, "MCI: the command needs a device name."},
    ErrorEntry{kBadTimeFormat, "MCI: the time format is not supported by this device."},
    ErrorEntry{kNoClosingQuote, "MCI: a quoted text has no closing quote."},
    ErrorEntry{kDuplicateFlags, "MCI: a word is given twice."},
    ErrorEntry{kInvalidFile, "MCI: the file cannot be played: it is damaged or of an unknown format."},
    ErrorEntry{kNoElementAllowed, "MCI: this device takes no file name."},
    ErrorEntry{kFilenameRequired, "MCI: a file name is required."},
    ErrorEntry{kExtraCharacters, "MCI: the command has extra characters at its end."},
};

}  // namespace

// Walks kErrors front to back and returns the text of the row whose code matches. A number with no
// row gets the fixed fallback text, and so does kOk (0), because it has no row; cmdMCICommand asks
// for text only when the code is not 0.
std::string errorText(int code) {
  for (const ErrorEntry& e : kErrors)
    if (e.code == code) return e.text;
  return "Unknown error code";
}

// Builds on errorText and cuts at the first space. "MCI: the file was not found." becomes "the
// file was not found.", and the fallback "Unknown error code" becomes "error code". A text with no
// space would give an empty string.
std::string lastErrorText(int code) {
  std::string t = errorText(code);
  std::size_t space = t.find(' ');
  return space == std::string::npos ? std::string() : t.substr(space + 1);
}

}  // namespace rivaze::media::mci
