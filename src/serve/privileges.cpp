#include "serve/privileges.hpp"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace quarn {

bool become_user(const std::string& name, std::string& error) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    const int err = getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
    if (found == nullptr) {
        error = "unknown user '" + name + "'" +
                (err != 0 ? std::string(" (") + std::strerror(err) + ")" : std::string());
        return false;
    }
    if (geteuid() == found->pw_uid && getuid() == found->pw_uid && getgid() == found->pw_gid)
        return true;
    // Groups first, while still allowed to set them; the user last.
    if (initgroups(found->pw_name, found->pw_gid) != 0 || setgid(found->pw_gid) != 0 ||
        setuid(found->pw_uid) != 0) {
        error = "cannot run as user '" + name + "': " + std::strerror(errno);
        return false;
    }
    // A way back would mean the change did not hold.
    if (found->pw_uid != 0 && setuid(0) == 0) {
        error = "cannot run as user '" + name + "': root could be regained";
        return false;
    }
    return true;
}

}  // namespace quarn
