// The internet commands: HTTP transfers (DownloadFile, InternetGet, InternetPost,
// InternetFileSize, InternetFileExists), the connection state (CheckInternetConnection,
// ConnectToInternet, DisconnectFromInternet) and SendMail.
#pragma once

#include <string>
#include <string_view>

namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::services {

// Binds the commands of this family into a runtime.
void bindInternetCommands(script::ScriptRuntime& rt);

// Whether the system reports a working connection for a host (loopback and local hosts always
// count as reachable; without a connection backend everything does).
bool internetReachable(std::string_view host);

// Longest wait for one SMTP reply (60 s; tests shorten it).
void setMailReplyTimeout(int ms);

// Whether a mail is being sent (the close query of the main window asks first).
bool mailSending();

}  // namespace rivaze::services
