// Gathers the facts that the choice of mechanisms rests on: the environment, the session
// bus, the compositor's globals and the portal's interfaces.
#pragma once

#include "linux/session/mechanism.h"

namespace vostrel::session {

// Asks the portal only where the answer can change the choice: its service is started on
// demand and may take its time.
SessionFacts ProbeSession();

}  // namespace vostrel::session
