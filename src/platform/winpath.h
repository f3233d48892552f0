// Windows paths on Linux: every file operation of a script goes through this module.
// Windows-side paths are code-page bytes ("C:\data\list.txt", "sub/file.txt"); host paths
// are QStrings. Both "\" and "/" separate; drive letters map to host folders; a name that
// does not exist as written is looked up without regard to case, component by component.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace rivaze::platform {

// Windows-form folders the runtime answers for; each ends with "\".
enum class SpecialFolder { PubDir, TempDir, MyDocuments, ProgramFiles, WindowsDir, SystemDir };

// Host folder of a drive letter (A-Z, either case). By default C: is "/" and every other
// letter is "<user data folder>/drives/<letter>"; FOLVANE_DRIVE_<L>=/path overrides, and
// setDriveRoot overrides both. An invalid letter gives an empty string. The environment is
// read on first use.
QString driveRoot(char letter);
void setDriveRoot(char letter, const QString& hostDir);
// Forgets the roots set with setDriveRoot and reads the environment again.
void resetDriveRoots();

// Host folder of the running publication (the base of relative paths and of [PubDir]).
void setPublicationDir(const QString& hostDir);
QString publicationDir();

// Host path of a Windows or mixed path. A relative path is taken against baseDir (host
// form), or the publication folder when baseDir is empty. "." and ".." are folded; ".."
// never climbs above the drive root. Existing names are matched case-insensitively where
// the name as written does not exist. Returns an empty string for paths that cannot be
// mapped (empty input, a UNC name "\\server\share", an invalid drive letter, NUL bytes, or
// in a confined run a path outside the publication's folders).
QString toHostPath(std::string_view winPath, const QString& baseDir = {});

// Host path with case-insensitive lookup applied, component by component: the longest
// existing prefix is matched, the rest kept as written. Input is an absolute host path.
QString resolveCase(const QString& hostPath);

// Windows form of a host path: the drive whose root is the longest prefix of the path
// gives the letter, "/" becomes "\". A folder keeps no trailing "\" unless it is a root.
std::string toWindowsPath(const QString& hostPath);

// Windows form of a special folder, with a trailing "\".
std::string specialFolder(SpecialFolder which);

// True for the reserved device names (CON, PRN, AUX, NUL, COM1-9, LPT1-9), with or without
// an extension or a folder before them.
bool isDeviceName(std::string_view winPath);
// Host file configured for a device (FOLVANE_DEVICE_<NAME>=/dev/..., e.g.
// FOLVANE_DEVICE_LPT1); nothing when the device is not configured. NUL maps to /dev/null.
std::optional<QString> deviceHostPath(std::string_view winPath);

// Name part of a Windows path (after the last "\", "/" or drive colon).
std::string_view fileNamePart(std::string_view winPath);
// Folder part including its final separator ("" when there is none).
std::string_view folderPart(std::string_view winPath);
// True for "X:..." , "\..." and "/..." paths.
bool isAbsoluteWinPath(std::string_view winPath);

}  // namespace rivaze::platform
