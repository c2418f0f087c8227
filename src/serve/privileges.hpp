// Giving up root: the server binds its port first and then runs, and forks every game, as an
// ordinary user.
#pragma once

#include <string>

namespace quarn {

// Becomes the user `name` with its own group and supplementary groups, for good. Gives false
// and the reason when that user is unknown or cannot be become. A user who is already `name`
// stays as they are.
bool become_user(const std::string& name, std::string& error);

}  // namespace quarn
