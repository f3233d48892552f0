// File commands: reading and writing data files line by line or whole, copying, deleting,
// testing and listing files and folders, extracting embedded files, splitting path names.
// Every disk name goes through the Windows path module; rewrites are atomic.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rivaze::script {

class ScriptRuntime;

// Path name parts, as the Extract... commands give them ("\" and ":" delimit).
std::string extractFilePath(std::string_view path);
std::string extractFileName(std::string_view path);
std::string extractFileExt(std::string_view path);
std::string extractFileDrive(std::string_view path);
std::string changeFileExt(std::string_view path, std::string_view ext);

// Windows-style wildcard match ("*", "?"), without regard to case.
bool matchesMask(std::string_view name, std::string_view mask);

// Splits file content into text lines (CR LF or LF ends a line; no empty last line after a
// final break).
std::vector<std::string> splitLines(std::string_view data);

// The runtime's folder of the running publication in Windows form, with a trailing "\".
std::string publicationFolder(ScriptRuntime& rt);
// Resolves a name against the publication: drive and folder: unchanged; folder without a
// drive: the publication's drive in front; a bare name: in the publication folder.
std::string resolveAgainstPublication(ScriptRuntime& rt, std::string_view name);

// FileRead's line cache: forget it, and the bytes read from disk by line reads since the
// last reset of the counter (lets tests check that reading lines in order is linear).
void resetLineCache();
std::uint64_t lineReadBytes();
void resetLineReadBytes();

// Binds the file commands' handlers.
void bindFileCommands(ScriptRuntime& rt);

}  // namespace rivaze::script
