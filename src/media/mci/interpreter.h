// Our MCI string interpreter: devices opened by file and type, addressed by alias or element,
// driven by command strings, answering as the MCI string interface does.
#pragma once

#include "media/device.h"
#include "media/mci/parser.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rivaze::media::mci {

// Notification codes sent for a command given with "notify".
enum Notify : int { kSuccessful = 1, kSuperseded = 2, kAborted = 4, kFailure = 8 };

// Longest answer, in characters, the return buffer takes (one more for its end mark).
inline constexpr std::size_t kReturnBufferSize = 260;

struct Reply {
  int code = 0;          // 0 or an MCI error number
  std::string response;  // the return string
};

class Interpreter {
 public:
  // Waits until done() holds or timeoutMs passes, keeping the interface alive; true when done.
  using Waiter = std::function<bool(const std::function<bool()>& done, int timeoutMs)>;
  // Receives a notification: device id and code.
  using Notifier = std::function<void(int, int)>;
  // Host path of a file named in a command (empty when it cannot be mapped).
  using PathMapper = std::function<std::string(const std::string&)>;

  explicit Interpreter(DeviceFactory factory);
  ~Interpreter();

  void setWaiter(Waiter w) { waiter_ = std::move(w); }
  void setNotifier(Notifier n) { notifier_ = std::move(n); }
  void setPathMapper(PathMapper m) { mapPath_ = std::move(m); }

  // Carries out one command string.
  Reply send(std::string_view command);

  // Open devices, and a device by id (null when none).
  int openCount() const { return static_cast<int>(devices_.size()); }
  MediaDevice* device(int id) const;
  // Id of the device opened under a name (alias or element), 0 when none.
  int idOf(std::string_view name) const;

  struct Entry;  // one open device

 private:
  using Handler = Reply (Interpreter::*)(Entry*, const Parsed&);
  struct Command;
  static const std::vector<Command>& commands();

  Reply open(const std::vector<std::string>& words);
  Reply close(Entry* e, const Parsed& p);
  Reply play(Entry* e, const Parsed& p);
  Reply stop(Entry* e, const Parsed& p);
  Reply pause(Entry* e, const Parsed& p);
  Reply resume(Entry* e, const Parsed& p);
  Reply seek(Entry* e, const Parsed& p);
  Reply status(Entry* e, const Parsed& p);
  Reply set(Entry* e, const Parsed& p);
  Reply capability(Entry* e, const Parsed& p);
  Reply put(Entry* e, const Parsed& p);

  Entry* find(std::string_view name) const;
  // Ends a pending notification with a code (nothing when none is pending).
  void endNotify(Entry& e, int code);
  // Starts a notification for a command that asked for one (superseding a pending one).
  void beginNotify(Entry& e, const Parsed& p);
  // A device's own report that it reached its end or failed.
  void deviceFinished(int id, bool ok);
  // Blocks a "wait" command until the device is no longer playing (or is closed).
  void waitWhilePlaying(int id);
  // A time in the device's time format from milliseconds, and back.
  long long toFormat(const Entry& e, long long ms) const;
  long long fromFormat(const Entry& e, long long v) const;
  Reply closeEntry(int id);

  DeviceFactory factory_;
  Waiter waiter_;
  Notifier notifier_;
  PathMapper mapPath_;
  std::vector<std::unique_ptr<Entry>> devices_;
  int nextId_ = 1;
};

// The words of a device state as "status mode" answers them.
std::string modeWord(PlayState s);

}  // namespace rivaze::media::mci
