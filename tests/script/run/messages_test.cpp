// The message table in code-page bytes, the interface strings and the file error texts.
#include <gtest/gtest.h>

#include <QFileDevice>
#include <cerrno>
#include <new>
#include <stdexcept>
#include <system_error>

#include "script/messages.h"

namespace rivaze::script {
namespace {

// Each text is compared byte for byte, so accented letters and ¡ ¿ must be their single
// Windows-1252 bytes, not UTF-8. A "|" inside a text is kept as is.
TEST(Messages, TextsAreWindows1252Bytes) {
  struct C { int id; const char* bytes; };
  const C cases[] = {
    {202, "Aceptar"},
    {203, "\xa1" "Funci\xf3n DOS inv\xe1lida!"},
    {231, "\xa1\xc9ste no es un Plug-in de Folvane!"},
    {238, "Enviando correo electr\xf3nico. \xbf" "Desea cancelar?"},
    {234, "El nombre de este Plug-in est\xe1 en conflicto con otro previamente instalado.|Contacte con el vendedor."},
    {317, "Cancelar"},
    {323, "Esta ecuaci\xf3n matem\xe1tica contiene un error de sintaxis."},
    {337, "Car\xe1" "cter \"}\" perdido."},
    {349, "Se permite s\xf3lo una acci\xf3n de Internet por vez."},
  };
  for (const auto& c : cases) EXPECT_EQ(message(c.id), c.bytes) << c.id;
}

TEST(Messages, EveryListedNumberHasATextAndOthersAreEmpty) {
  // From 202 to 256 only 235 and 237 have no text; 300–349 are all filled, and numbers outside
  // both ranges, negatives included, give an empty text.
  for (int id = 202; id <= 256; ++id) EXPECT_EQ(message(id).empty(), id == 235 || id == 237) << id;
  for (int id = 300; id <= 349; ++id) EXPECT_FALSE(message(id).empty()) << id;
  for (int id : {0, 1, 201, 257, 299, 350, -1}) EXPECT_TRUE(message(id).empty()) << id;
}

TEST(Messages, ArgumentsFillTheirPlace) {
  // messageWith puts the argument where the message expects it: inside quotes for 324 and 329,
  // bare for 239, 338 and 227.
  EXPECT_EQ(messageWith(239, "2"), "Esta acci\xf3n requiere 2 par\xe1metro(s).");
  EXPECT_EQ(messageWith(324, "x1"), "\"x1\" no es un valor de n\xfamero entero v\xe1lido.");
  EXPECT_EQ(messageWith(329, "[Time]"), "No es posible cambiar el texto de la variable global \"[Time]\".");
  EXPECT_EQ(messageWith(338, "=<"), "=< no es un operador v\xe1lido.");
  EXPECT_EQ(messageWith(227, "7"), "Error desconocido n\xfamero #7");
}

TEST(Messages, InterfaceStrings) {
  EXPECT_EQ(uiStringKey(UiString::Ok), "L_OK");
  EXPECT_EQ(uiStringKey(UiString::DownloadFile), "L_DONWLOADFILE");
  EXPECT_EQ(uiStringKey(UiString::PleaseWait), "L_PLEASEWAIT");
  // The key table must have exactly 35 entries; adding a string without updating this count fails
  // here.
  EXPECT_EQ(static_cast<int>(UiString::Count_), 35);
  // Keys match in any case ("l_ok" sets L_OK), and a value with "|" is stored whole.
  EXPECT_TRUE(setUiString("l_ok", "Aceptar"));
  EXPECT_TRUE(setUiString("L_PWORDMSG", "Uno|Dos"));
  EXPECT_FALSE(setUiString("L_DOWNLOADFILE", "x"));   // the key is spelled DONWLOAD
  EXPECT_FALSE(setUiString("OK", "x"));
  EXPECT_EQ(uiString(UiString::Ok), "Aceptar");
  // Lookup by key text gives the same string as lookup by enum; an unknown key gives "".
  EXPECT_EQ(uiString("L_OK"), "Aceptar");
  EXPECT_EQ(uiString(UiString::PwordMsg), "Uno|Dos");
  EXPECT_EQ(uiString("L_NOSUCH"), "");
  // A later publication that does not set a string keeps the earlier text.
  EXPECT_TRUE(setUiString("L_CANCEL", "Cancelar"));
  EXPECT_EQ(uiString(UiString::Ok), "Aceptar");
}

TEST(Messages, FileErrorCodes) {
  struct C { int code; int message; };
  const C cases[] = {{1, 203}, {2, 204}, {3, 205}, {4, 206}, {5, 207}, {6, 208}, {8, 209}, {12, 210},
                     {15, 211}, {16, 212}, {100, 213}, {101, 214}, {106, 215}, {150, 216}, {152, 217},
                     {154, 218}, {156, 219}, {157, 220}, {158, 221}, {159, 222}, {160, 223}, {161, 224},
                     {162, 225}, {10001, 226}};
  // Each listed file error code maps to its message number, in rising pairs from 203 to 226.
  for (const auto& c : cases) EXPECT_EQ(fileErrorText(c.code), message(c.message)) << c.code;
  EXPECT_EQ(fileErrorText(0), "");
  // Codes without a message, like 7 or 10002, give the "unknown error" message 227 followed by the
  // code's digits.
  EXPECT_EQ(fileErrorText(7), message(227) + "7");
  EXPECT_EQ(fileErrorText(10002), message(227) + "10002");
}

TEST(Messages, HostErrorsMapToFileErrorTexts) {
  struct C { int err; int message; };
  const C cases[] = {{ENOENT, 204}, {ENOTDIR, 205}, {EACCES, 207}, {EPERM, 207}, {EMFILE, 206},
                     {ENOMEM, 209}, {ENOSPC, 214}, {EROFS, 216}, {EIO, 225}, {EBADF, 208}};
  // Host errno values reuse the file error texts; EACCES and EPERM both give 207.
  for (const auto& c : cases) EXPECT_EQ(errnoText(c.err), message(c.message)) << c.err;
  EXPECT_EQ(errnoText(0), "");
  // An unmapped errno is shown as message 227 plus kUnmappedErrnoBase + errno, which keeps it
  // apart from the file error codes.
  EXPECT_EQ(errnoText(EPROTO), message(227) + std::to_string(kUnmappedErrnoBase + EPROTO));
  EXPECT_EQ(fileErrorText(fileErrorCodeFromQt(QFileDevice::ReadError)), message(213));
  EXPECT_EQ(fileErrorText(fileErrorCodeFromQt(QFileDevice::PermissionsError)), message(207));
  EXPECT_EQ(fileErrorText(fileErrorCodeFromQt(QFileDevice::NoError)), "");
}

TEST(Messages, FailuresOfTheRuntimeItself) {
  // Out of memory shares message 209 with file code 8 and ENOMEM, a system_error goes through its
  // errno, and any other exception shows its own what() text.
  EXPECT_EQ(failureText(std::bad_alloc()), message(209));
  EXPECT_EQ(failureText(std::system_error(ENOENT, std::generic_category())), message(204));
  EXPECT_EQ(failureText(std::runtime_error("propio")), "propio");
}

}  // namespace
}  // namespace rivaze::script
