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

struct InternetState;

// Binds the commands of this family into a runtime, over the publication's state (which must
// outlive the binding).
void bindInternetCommands(script::ScriptRuntime& rt, InternetState& state);

// Whether the system reports a working connection for a host (loopback and local hosts always
// count as reachable; without a connection backend everything does).
bool internetReachable(std::string_view host);

}  // namespace rivaze::services
