// Giving up root: the server binds its port first and then runs, and forks every game, as an
// ordinary user.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace quarn {

// Why a user with these ids would run the games as root, or with root's group: uid 0, or gid 0
// as its own group or among its others. None for an ordinary user.
std::optional<std::string> root_ids(const std::string& name, uid_t uid, gid_t gid,
                                    const std::vector<gid_t>& groups);

// Becomes the user `name` with its own group and supplementary groups, for good. Gives false
// and the reason when that user is unknown, is root or in root's group, or cannot be become. A
// user who is already `name` stays as they are.
bool become_user(const std::string& name, std::string& error);

}  // namespace quarn
