// SendMail: the server chosen (detected or asked for), the message built from the command's
// parameters, and the SMTP client run with progress, cancelling and the error texts.
#pragma once

namespace rivaze::platform {
class RegistryStore;
}
namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::services {

// Binds SendMail into a runtime.
void bindMailCommand(script::ScriptRuntime& rt);

// The registry store the mail account settings are read from (null: the process-wide one).
void setMailRegistry(platform::RegistryStore* store);

}  // namespace rivaze::services
