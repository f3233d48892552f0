// SendMail: the server chosen (detected or asked for), the message built from the command's
// parameters, and the SMTP client run with progress, cancelling and the error texts.
#pragma once

namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::services {

struct InternetState;

// Binds SendMail into a runtime over the publication's internet state. The mail account
// settings are read from the runtime's registry store.
void bindMailCommand(script::ScriptRuntime& rt, InternetState& state);

}  // namespace rivaze::services
