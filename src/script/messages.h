// The runtime's built-in message table, the publication's interface strings and file error texts.
#pragma once
#include <exception>
#include <string>
#include <string_view>

namespace rivaze::script {

// Message text by number (Windows-1252 bytes); unknown numbers give an empty text.
const std::string& message(int id);

// Message text with its "%s" replaced by arg (arg appended when the text has no "%s").
std::string messageWith(int id, std::string_view arg);

// The report of an object that is not found: the name in double quotes, "||", then message 251.
std::string objectNotFoundText(std::string_view name);

// The 35 interface strings, in header order (L_OK ... L_PLEASEWAIT).
enum class UiString {
  Ok, Cancel, Yes, No, Close, ErrorTitle, FindTitle, FindPrompt, FindFirst, FindNext, FindError,
  PwordTitle, PwordMsg, PwordPrompt, PwordError, MediaError, InternetError, AbortFunction,
  ExtractError, InstDirPrompt, InstFolderPrompt, InstRunPrompt, InstDiskPrompt, InstDiskError,
  InstGenError, InstExitPrompt, InstWinTitle, InstProgTitle, InstSubTitle, SendEmail, MailServer,
  Copy, SelectAll, DownloadFile, PleaseWait, Count_
};

// Interface string (code-page bytes); empty until the publication sets it.
const std::string& uiString(UiString which);

// Interface string by key name ("L_OK", ...; case-insensitive); empty for unknown keys.
const std::string& uiString(std::string_view key);

// Sets an interface string by key name; false when the key is not one of the 35.
bool setUiString(std::string_view key, std::string_view value);

// Key name of an interface string ("L_OK", ...).
std::string_view uiStringKey(UiString which);

// Text of a file-system error code (0 gives an empty text, unknown codes message 227 + code).
std::string fileErrorText(int code);

// Host errno values with no file-system code of their own map to this base plus the errno.
inline constexpr int kUnmappedErrnoBase = 20000;

// Maps a host errno value to the file-system error code.
int fileErrorCodeFromErrno(int err);

// Maps a QFileDevice::FileError value (given as int) to the file-system error code.
int fileErrorCodeFromQt(int qtFileError);

// Text of a failure caught from the runtime's own code: out of memory gives message 209,
// system errors their file-system error text, anything else its own text.
std::string failureText(const std::exception& e);

// Text of a host errno value (via the file-system error code).
std::string errnoText(int err);

}  // namespace rivaze::script
