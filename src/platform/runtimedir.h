#pragma once

#include <QString>

namespace runtimedir {

// Sessions without a login manager (su, ssh, containers) give no
// XDG_RUNTIME_DIR; Qt then warns at start-up and falls back to
// <temp>/runtime-<user>. This sets the variable to that same folder first,
// made private to the user (0700) when it is missing, so Qt has nothing to
// warn about. A folder that is not the user's own or not private is left to
// Qt (which says so). Returns the folder now in XDG_RUNTIME_DIR, or "".
// Call before the application object exists.
QString provide();

} // namespace runtimedir
