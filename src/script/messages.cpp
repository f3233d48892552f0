// The runtime's message table (kept as Windows-1252 bytes), the 35 interface strings the
// publication sets, and the texts of file-system error codes.
#include "script/messages.h"

#include <array>
#include <cerrno>
#include <map>
#include <new>
#include <system_error>

#include <QFileDevice>

#include "platform/codepage.h"

namespace rivaze::script {

namespace {

// Message texts as written in this source (UTF-8); converted to code-page bytes once.
struct MessageText { int id; const char* utf8; };
// Texts are looked up by id, and the ids have gaps (235, 237, 257 to 299), so message() of an id
// not listed gives an empty string. A "%s" in a text marks where messageWith puts its argument.
// Every other character, "|" included, is stored as written.
constexpr MessageText kMessages[] = {
  {202, "Aceptar"},
  {203, "¡Función DOS inválida!"},
  {204, "¡Archivo no encontrado!"},
  {205, "¡Nombre de archivo o carpeta inválidos!"},
  {206, "¡Hay demasiados archivos abiertos!"},
  {207, "¡Acceso denegado!"},
  {208, "¡Identificador de archivo inválido!"},
  {209, "¡No hay suficiente memoria!"},
  {210, "¡Código de acceso inválido!"},
  {211, "¡Lector inválido!"},
  {212, "No se puede eliminar la carpeta activa."},
  {213, "¡Error de lectura! El archivo puede estar dañado."},
  {214, "¡Disco lleno!"},
  {215, "¡Formato de archivo inválido!"},
  {216, "¡El disco está protegido contra escritura!"},
  {217, "¡El lector está vacío!"},
  {218, "¡Error detectado al comprobar la integridad en los datos!"},
  {219, "¡Error de búsqueda en el disco!"},
  {220, "¡Medio desconocido!"},
  {221, "¡Sector no encontrado!"},
  {222, "¡La impresora no tiene papel!"},
  {223, "¡Fallo de escritura del dispositivo!"},
  {224, "¡Fallo de lectura del dispositivo!"},
  {225, "¡Fallo del equipo!"},
  {226, "¡Imposible crear archivo temporal!"},
  {227, "Error desconocido número #"},
  {228, "Desconocido"},
  {229, "Imposible modificar el valor de una variable global de sólo lectura."},
  {230, "¡Este Plug-in ya está instalado! Cierre y reinicie Folvane para volver a cargar."},
  {231, "¡Éste no es un Plug-in de Folvane!"},
  {232, "¡Este archivo no existe!"},
  {233, "¡Imposible cargar este Plug-in!"},
  {234, "El nombre de este Plug-in está en conflicto con otro previamente instalado.|Contacte con el vendedor."},
  {236, "Imposible acceder a la información del recurso."},
  {238, "Enviando correo electrónico. ¿Desea cancelar?"},
  {239, "Esta acción requiere %s parámetro(s)."},
  {240, "La acción hace referencia a una subrutina que no existe."},
  {241, "A esta expresión le falta una comilla."},
  {242, "¡Error de sintaxis!"},
  {243, "Imposible cargar imagen."},
  {244, "La acción hace referencia a una etiqueta que no existe."},
  {245, "No existe una Función con este nombre."},
  {246, "Esta página no existe."},
  {247, "¡No comprendo este comando!"},
  {248, "Imposible conectarse al Servidor de Correo:"},
  {249, "No se ha especificado un Servidor de Correo."},
  {250, "La acción SendMail ha sido cancelada."},
  {251, "Este objeto no existe."},
  {252, "Este tipo de información del objeto no es válida."},
  {253, "¡Clave de Registro inválida!"},
  {254, "La acción Loop necesita una variable."},
  {255, "Aquí no se permiten las acciones de cambio de página."},
  {256, "¡Éste no es un archivo ejecutable! Inténtelo con otro archivo EXE."},
  {300, "Un archivo no puede copiarse sobre sí mismo."},
  {301, "No se puede copiar."},
  {302, "No hay memoria suficiente, el programa|está dañado, o es inválido."},
  {303, "El archivo no existe."},
  {304, "La ruta no existe."},
  {305, "Hubo un intento de vínculo dinámico a una tarea,|o ha habido un error de protección de red o recurso compartido."},
  {306, "No hay suficiente memoria para iniciar este programa."},
  {307, "Este programa requiere una versión diferente de Windows."},
  {308, "El archivo ejecutable es inválido, no es|un programa de Windows o está dañado."},
  {309, "Este programa fue diseñado para otro Sistema Operativo."},
  {310, "Este programa ya se está ejecutando y no se puede volver a cargar."},
  {311, "Este programa está comprimido. El archivo debe|descomprimirse antes de ser cargado."},
  {312, "La Librería de Vínculo Dinámico (DLL) que este programa necesita es inválida."},
  {313, "Este programa requiere extensiones Windows de 32 bits."},
  {314, "¡No hay ningún programa asociado a este archivo!"},
  {315, "Imposible cargar este programa."},
  {316, "Imposible eliminar esta carpeta."},
  {317, "Cancelar"},
  {318, "El archivo no fue descargado desde el servidor remoto."},
  {319, "Descargando..."},
  {320, "Entrada inválida. Pulse ESC para omitir los cambios."},
  {321, "La acción %s no se puede originar desde un Vínculo del Navegador Web."},
  {322, "Imposible iniciar el cuadro de Información de Depuración."},
  {323, "Esta ecuación matemática contiene un error de sintaxis."},
  {324, "\"%s\" no es un valor de número entero válido."},
  {325, "\"%s\" no es un valor de moneda válido."},
  {326, "\"%s\" no es un valor decimal válido."},
  {327, "\"%s\" no es un valor booleano válido."},
  {328, "\"%s\" no es un valor de fecha válido."},
  {329, "No es posible cambiar el texto de la variable global \"%s\"."},
  {330, "\"%s\" no es un texto de variable válido."},
  {331, "Podría no identificarse la ventana principal de la aplicación."},
  {332, "No es posible encontrar la aplicación."},
  {333, "Una aplicación ya ha sido adjunta a %s."},
  {334, "Esta aplicación no tiene menú."},
  {335, "La aplicación no acepta el arrastre de archivos."},
  {336, "Clave inválida."},
  {337, "Carácter \"}\" perdido."},
  {338, "%s no es un operador válido."},
  {339, "A esta expresión le falta un operador."},
  {340, "Expresión inválida."},
  {341, "El objeto no tiene una leyenda."},
  {342, "Al objeto le falta un nombre de archivo."},
  {343, "Este elemento del menú no existe."},
  {344, "Error en la conexión a Internet."},
  {345, "En el Modo Prueba de la página no se permite la navegación entre páginas."},
  {346, "La acción Exit (Salir) no es válida fuera del bucle."},
  {347, "Este elemento no existe."},
  {348, "La acción requiere un objeto visible."},
  {349, "Se permite sólo una acción de Internet por vez."},
};

// Converts UTF-8 text whose characters all lie in Latin-1 to single Windows-1252 bytes.
std::string latin1FromUtf8(std::string_view s) {
  // The output never grows past the input, because a two-byte sequence becomes one byte and every
  // other byte is copied one for one.
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    // A lead byte of the form 110xxxxx joins its five low bits with the next byte's six low bits.
    // For example, "é" (C3 A9) gives (3<<6)|0x29 = 0xE9. Code points 256 to 2047 become '?'. A
    // lead byte in the last position is copied unchanged.
    if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
      unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
      out.push_back(static_cast<char>(cp < 256 ? cp : '?'));
      ++i;
    } else {
      // ASCII and every byte that is not a two-byte lead are copied as they are.
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// The message table in code-page bytes, built on first use.
const std::map<int, std::string>& table() {
  // The map is built once, by the initialisation of a function-local static, and every later call
  // shares it. If an id were listed twice, emplace would keep its first text.
  static const std::map<int, std::string> t = [] {
    std::map<int, std::string> m;
    // Each entry is converted here, so the map holds code-page bytes and callers never see UTF-8.
    for (const auto& e : kMessages) m.emplace(e.id, latin1FromUtf8(e.utf8));
    return m;
  }();
  return t;
}

// The position of each key must match the UiString enumerator of the same index. uiString and
// uiStringKey index by the enumerator, so reordering the keys silently swaps texts. The
// static_assert below checks only the count.
constexpr std::string_view kUiKeys[] = {
  "L_OK", "L_CANCEL", "L_YES", "L_NO", "L_CLOSE", "L_ERRORTITLE", "L_FINDTITLE", "L_FINDPROMPT",
  "L_FINDFIRST", "L_FINDNEXT", "L_FINDERROR", "L_PWORDTITLE", "L_PWORDMSG", "L_PWORDPROMPT",
  "L_PWORDERROR", "L_MEDIAERROR", "L_INTERNETERROR", "L_ABORTFUNCTION", "L_EXTRACTERROR",
  "L_INSTDIRPROMPT", "L_INSTFOLDERPROMPT", "L_INSTRUNPROMPT", "L_INSTDISKPROMPT",
  "L_INSTDISKERROR", "L_INSTGENERROR", "L_INSTEXITPROMPT", "L_INSTWINTITLE", "L_INSTPROGTITLE",
  "L_INSTSUBTITLE", "L_SENDEMAIL", "L_MAILSERVER", "L_COPY", "L_SELECTALL", "L_DONWLOADFILE",
  "L_PLEASEWAIT",
};
static_assert(std::size(kUiKeys) == static_cast<std::size_t>(UiString::Count_));

// The texts start empty and keep whatever setUiString last stored for the rest of the program.
std::array<std::string, static_cast<std::size_t>(UiString::Count_)>& uiStrings() {
  static std::array<std::string, static_cast<std::size_t>(UiString::Count_)> s;
  return s;
}

// Index of an interface string key, or -1.
int uiIndex(std::string_view key) {
  // The scan is linear and ignores case, so "l_ok" finds index 0.
  for (std::size_t i = 0; i < std::size(kUiKeys); ++i)
    if (platform::equalsNoCase(kUiKeys[i], key)) return static_cast<int>(i);
  return -1;
}

// File-system error codes and their messages.
struct CodeMessage { int code; int message; };
// Maps a file-system error code to a message id. A code not listed, such as 7, is reported by
// fileErrorText as message 227 followed by the number.
constexpr CodeMessage kFileErrors[] = {
  {1, 203}, {2, 204}, {3, 205}, {4, 206}, {5, 207}, {6, 208}, {8, 209}, {12, 210}, {15, 211},
  {16, 212}, {100, 213}, {101, 214}, {106, 215}, {150, 216}, {152, 217}, {154, 218}, {156, 219},
  {157, 220}, {158, 221}, {159, 222}, {160, 223}, {161, 224}, {162, 225}, {10001, 226},
};

// Host errno values and the file-system error codes they stand for.
struct ErrnoCode { int err; int code; };
// Several errno values share one code. For example, ENOSPC, EDQUOT and EFBIG all give 101, which
// fileErrorText reports as message 214.
constexpr ErrnoCode kErrnoCodes[] = {
  {ENOSYS, 1}, {ENOENT, 2}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EINVAL, 3}, {ELOOP, 3},
  {EMFILE, 4}, {ENFILE, 4}, {EACCES, 5}, {EPERM, 5}, {EEXIST, 5}, {EISDIR, 5},
  {ENOTEMPTY, 5}, {ETXTBSY, 5}, {EXDEV, 5}, {EBADF, 6}, {ENOMEM, 8}, {ENXIO, 15},
  {ENODEV, 15}, {EBUSY, 16}, {ENOSPC, 101}, {EDQUOT, 101}, {EFBIG, 101}, {EROFS, 150},
  {ENOMEDIUM, 152}, {ESPIPE, 156}, {EIO, 162},
};

}  // namespace

// Returns a reference to a static empty string for an unknown id, so callers may keep the
// reference for as long as the program runs.
const std::string& message(int id) {
  static const std::string empty;
  auto it = table().find(id);
  return it == table().end() ? empty : it->second;
}

// Only the first "%s" is replaced. For example, messageWith(239, "2") gives "Esta acción requiere
// 2 parámetro(s).". A text without "%s" gets the argument appended right after its last character,
// with no space added.
std::string messageWith(int id, std::string_view arg) {
  std::string text = message(id);
  auto pos = text.find("%s");
  if (pos == std::string::npos) text.append(arg);
  else text.replace(pos, 2, arg);
  return text;
}

// Builds the object's name in quotes, then "||", then message 251. The name "Boton1" gives
// "\"Boton1\"||Este objeto no existe.".
std::string objectNotFoundText(std::string_view name) {
  return "\"" + std::string(name) + "\"||" + message(251);
}

// The argument which must lie below UiString::Count_, because the array is indexed without a
// check.
const std::string& uiString(UiString which) {
  return uiStrings()[static_cast<std::size_t>(which)];
}

// An unknown key gives a reference to a static empty string, not an error.
const std::string& uiString(std::string_view key) {
  static const std::string empty;
  int i = uiIndex(key);
  return i < 0 ? empty : uiStrings()[static_cast<std::size_t>(i)];
}

// An unknown key returns false and leaves every text unchanged. A known key replaces the stored
// text, whatever its case.
bool setUiString(std::string_view key, std::string_view value) {
  int i = uiIndex(key);
  if (i < 0) return false;
  uiStrings()[static_cast<std::size_t>(i)].assign(value);
  return true;
}

// Gives the key spelled as in kUiKeys, in capitals, whatever case setUiString was called with.
std::string_view uiStringKey(UiString which) {
  return kUiKeys[static_cast<std::size_t>(which)];
}

// Code 0 means no error and gives an empty text. For example, code 100 gives message 213, and code
// 7 gives message 227 followed by "7".
std::string fileErrorText(int code) {
  if (code == 0) return {};
  for (const auto& e : kFileErrors)
    if (e.code == code) return message(e.message);
  return message(227) + std::to_string(code);
}

// errno 0 gives 0, and ENOENT gives 2. An errno with no table entry returns kUnmappedErrnoBase
// plus the errno, so the errno can still be recovered from the result.
int fileErrorCodeFromErrno(int err) {
  if (err == 0) return 0;
  for (const auto& e : kErrnoCodes)
    if (e.err == err) return e.code;
  return kUnmappedErrnoBase + err;
}

// Converts a Qt file error to the same code scale as the errno table. For example, OpenError gives
// 2, which fileErrorText reports as message 204.
int fileErrorCodeFromQt(int qtFileError) {
  switch (static_cast<QFileDevice::FileError>(qtFileError)) {
    case QFileDevice::NoError: return 0;
    case QFileDevice::ReadError: return 100;
    case QFileDevice::WriteError: return 101;
    case QFileDevice::ResizeError: return 101;
    case QFileDevice::FatalError: return 162;
    case QFileDevice::ResourceError: return 4;
    case QFileDevice::OpenError: return 2;
    case QFileDevice::AbortError: return 5;
    case QFileDevice::TimeOutError: return 162;
    case QFileDevice::UnspecifiedError: return 1;
    case QFileDevice::RemoveError: return 5;
    case QFileDevice::RenameError: return 5;
    case QFileDevice::PositionError: return 156;
    case QFileDevice::PermissionsError: return 5;
    case QFileDevice::CopyError: return 5;
  }
  // Reached for any integer outside the listed enumerators, which is reported as code 1.
  return 1;
}

// A std::bad_alloc gives message 209. A system_error in the generic or system category goes
// through the errno table. Any other exception yields its own what() text.
std::string failureText(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return message(209);
  if (auto* se = dynamic_cast<const std::system_error*>(&e)) {
    if (se->code().category() == std::generic_category() ||
        se->code().category() == std::system_category())
      return errnoText(se->code().value());
  }
  return e.what();
}

// Combines the two lookups. For example, ENOSPC gives code 101, then message 214. An errno of 0
// gives an empty string.
std::string errnoText(int err) {
  return fileErrorText(fileErrorCodeFromErrno(err));
}

}  // namespace rivaze::script
