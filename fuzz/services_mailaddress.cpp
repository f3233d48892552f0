// Fuzzes the mail address parser: any recipients text gives addresses that are complete (one
// "@", no blanks, controls or separators) and names without line breaks, or an error; a
// single address parse never yields a line break in its address when the text had none.
#include "services/internet_text.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace rivaze::services;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const AddressList l = parseAddressList(text);
  for (const MailAddress& a : l.list) {
    if (!isCompleteAddress(a.address)) std::abort();
    if (hasLineBreak(a.name) || hasLineBreak(a.address)) std::abort();
    if (a.name.find('"') != std::string::npos) std::abort();
  }
  const MailAddress one = parseMailAddress(text);
  if (!hasLineBreak(text) && (hasLineBreak(one.address) || hasLineBreak(one.name))) std::abort();
  return 0;
}
