// The program's mechanisms for each function, in the order they are tried.
#pragma once

#include "linux/session/mechanism.h"

namespace vostrel::session {

MechanismOrder ProgramOrder();

}  // namespace vostrel::session
