// Word splitting and phrase matching of MCI command strings.
#include "media/mci/parser.h"

#include "media/mci/errors.h"
#include "platform/codepage.h"

namespace rivaze::media::mci {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The blank-separated words of a phrase's table text.
std::vector<std::string_view> phraseWords(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    // Splits only at single spaces, so two spaces in a row would give an empty part. A trailing
    // space adds no part, and an empty text gives no parts at all.
    std::size_t j = text.find(' ', i);
    if (j == std::string_view::npos) j = text.size();
    out.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// Number of words of a phrase matched at position at (0 when it does not match there).
std::size_t matchAt(const std::vector<std::string>& words, std::size_t at, std::string_view phrase) {
  const auto parts = phraseWords(phrase);
  // A phrase running past the last word cannot match. For example, at 3 of four words, a two-word
  // phrase needs five words. An empty phrase text has no parts and so always reports 0, never a
  // match.
  if (at + parts.size() > words.size()) return 0;
  for (std::size_t k = 0; k < parts.size(); ++k)
    if (!platform::equalsNoCase(words[at + k], parts[k])) return 0;
  return parts.size();
}

// Values a phrase's argument takes from the words after it; 0 or an MCI error number.
int readArgument(const std::vector<std::string>& words, std::size_t& at, Arg arg, std::vector<std::string>& values) {
  // Rect takes four words, such as a destination's left, top, width and height. Integer and Word
  // take one, and None takes none.
  const std::size_t need = arg == Arg::None ? 0 : arg == Arg::Rect ? 4 : 1;
  for (std::size_t k = 0; k < need; ++k, ++at) {
    // Running out of words gives a different MCI error for a Word than for a number.
    if (at >= words.size()) return arg == Arg::Word ? kMissingStringArgument : kMissingParameter;
    long long n = 0;
    // The number read into n is thrown away: only its form is checked, and every value is kept as
    // written.
    if ((arg == Arg::Integer || arg == Arg::Rect) && !readNumber(words[at], n)) return kBadInteger;
    values.push_back(words[at]);
  }
  return kOk;
}

}  // namespace

bool splitWords(std::string_view text, std::vector<std::string>& words, int& error) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i >= text.size()) break;
    std::string w;
    // Only a quote at the start of a word opens a quoted word. A quote inside a word stays part of
    // it, and an empty pair of quotes gives an empty word. Text right after the closing quote
    // starts the next word.
    if (text[i] == '"') {
      std::size_t close = text.find('"', i + 1);
      if (close == std::string_view::npos) {
        // Words pushed before the unclosed quote stay in words.
        error = kNoClosingQuote;
        return false;
      }
      w.assign(text.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      while (i < text.size() && !isBlank(text[i])) w.push_back(text[i++]);
    }
    words.push_back(std::move(w));
  }
  return true;
}

std::string Parsed::value(std::string_view p) const {
  auto it = phrases.find(std::string(p));
  return it == phrases.end() || it->second.empty() ? std::string() : it->second.front();
}

int readPhrases(const std::vector<std::string>& words, std::size_t from, const std::vector<Phrase>& table,
                Parsed& out) {
  std::size_t at = from;
  while (at < words.size()) {
    const Phrase* best = nullptr;
    std::size_t bestLen = 0;
    // The longest matching phrase wins. On a tie the earlier table entry stays, because only a
    // strictly longer match replaces it.
    for (const Phrase& p : table) {
      std::size_t n = matchAt(words, at, p.words);
      if (n > bestLen) best = &p, bestLen = n;
    }
    if (!best) return kUnrecognizedKeyword;
    // Phrases are keyed by their table text, so the same phrase written twice in any case is
    // rejected.
    if (out.has(best->words)) return kDuplicateFlags;
    at += bestLen;
    std::vector<std::string> values;
    // On an argument error, out keeps the phrases already read. readArgument has already moved at
    // past the values.
    if (int e = readArgument(words, at, best->arg, values)) return e;
    out.phrases.emplace(best->words, std::move(values));
  }
  return kOk;
}

bool readNumber(std::string_view text, long long& value) {
  // At most 12 digits, so 999999999999 is the largest accepted and v cannot overflow a long long.
  if (text.empty() || text.size() > 12) return false;
  long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

}  // namespace rivaze::media::mci
