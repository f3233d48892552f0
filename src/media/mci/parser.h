// The MCI command string split into its command, device and keyword phrases, by a table of
// the phrases each command takes.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace rivaze::media::mci {

// Splits a command string at blanks; a double-quoted text is one word (quotes removed).
// False with error set when a quote is not closed.
bool splitWords(std::string_view text, std::vector<std::string>& words, int& error);

// What follows a phrase.
enum class Arg { None, Integer, Word, Rect };

// One phrase a command takes: its words (lower case, blank-separated) and its value.
struct Phrase {
  const char* words;
  Arg arg;
};

// A parsed command: the phrases found (by their table text) with their values.
struct Parsed {
  std::string command;  // lower case
  std::string device;   // as written
  std::map<std::string, std::vector<std::string>> phrases;

  bool has(std::string_view p) const { return phrases.count(std::string(p)) > 0; }
  // First value of a phrase (empty when it has none or is absent).
  std::string value(std::string_view p) const;
};

// Reads the phrases after the device name by a command's table; 0 or an MCI error number.
int readPhrases(const std::vector<std::string>& words, std::size_t from, const std::vector<Phrase>& table,
                Parsed& out);

// A whole number written in decimal (no sign); false when the text is not one or too large.
bool readNumber(std::string_view text, long long& value);

}  // namespace rivaze::media::mci
