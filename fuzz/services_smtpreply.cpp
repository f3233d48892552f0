// Fuzzes the SMTP reply reader: any bytes, fed whole and in small pieces, give the same
// replies; every code is at most 3 characters and every text at most 64; every reply has one
// line text per line, within the line limit; the reader keeps no more than one line's worth of
// bytes beyond its limits before it reports a fault. The lines also go through the reading of
// an EHLO reply's extensions.
#include "services/internet_text.h"
#include "services/smtp_client.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

using namespace rivaze::services;

namespace {

// The replies read from the bytes fed in pieces of step.
std::vector<SmtpReply> readAll(std::string_view bytes, std::size_t step, bool& failed) {
  SmtpReplyReader r;
  std::vector<SmtpReply> out;
  for (std::size_t i = 0; i < bytes.size(); i += step) {
    r.feed(bytes.substr(i, step));
    while (auto reply = r.next()) {
      if (reply->code.size() > 3 || reply->text.size() > 64) std::abort();
      if (reply->lines.empty() || reply->lines.size() > static_cast<std::size_t>(SmtpReplyReader::kMaxLines)) std::abort();
      for (const std::string& l : reply->lines)
        if (l.size() > SmtpReplyReader::kMaxLine) std::abort();
      SmtpClient::parseExtensions(reply->lines);
      out.push_back(*reply);
    }
    if (!r.failed() && r.pending() > (SmtpReplyReader::kMaxLine + 2) * SmtpReplyReader::kMaxLines + step) std::abort();
  }
  failed = r.failed();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  bool failedWhole = false, failedPieces = false;
  const auto whole = readAll(text, size ? size : 1, failedWhole);
  const auto pieces = readAll(text, 7, failedPieces);
  if (failedWhole != failedPieces && !failedWhole) std::abort();  // pieces may only fail where whole fails
  if (!failedWhole && whole.size() != pieces.size()) std::abort();
  for (std::size_t i = 0; i < whole.size() && i < pieces.size() && !failedWhole; ++i)
    if (whole[i].code != pieces[i].code || whole[i].text != pieces[i].text || whole[i].lines != pieces[i].lines)
      std::abort();
  return 0;
}
