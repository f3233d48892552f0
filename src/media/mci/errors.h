// MCI error numbers as scripts compare them, and the runtime's own texts for them.
#pragma once

#include <string>

namespace rivaze::media::mci {

// Error numbers of the MCI string interface (0 is success).
enum Error : int {
  kOk = 0,
  kInvalidDeviceId = 257,
  kUnrecognizedKeyword = 259,
  kUnrecognizedCommand = 261,
  kHardware = 262,
  kInvalidDeviceName = 263,
  kDeviceOpen = 265,
  kCannotLoadDriver = 266,
  kMissingCommandString = 267,
  kParamOverflow = 268,
  kMissingStringArgument = 269,
  kBadInteger = 270,
  kDriverInternal = 272,
  kMissingParameter = 273,
  kUnsupportedFunction = 274,
  kFileNotFound = 275,
  kDeviceNotReady = 276,
  kInternal = 277,
  kCannotUseAll = 279,
  kExtensionNotFound = 281,
  kOutOfRange = 282,
  kFlagsNotCompatible = 284,
  kDeviceTypeRequired = 287,
  kDuplicateAlias = 289,
  kBadConstant = 290,
  kMissingDeviceName = 292,
  kBadTimeFormat = 293,
  kNoClosingQuote = 294,
  kDuplicateFlags = 295,
  kInvalidFile = 296,
  kNoElementAllowed = 301,
  kFilenameRequired = 304,
  kExtraCharacters = 305,
};

// The full text for an error number ("MCI: ..."); "Unknown error code" for numbers we have none for.
std::string errorText(int code);

// The text reported in [LastError]: the full text less everything up to its first space.
std::string lastErrorText(int code);

}  // namespace rivaze::media::mci
