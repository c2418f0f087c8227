/*
 * Switches the process from root to a named ordinary user. become_user looks the user up, gathers
 * the groups it would get and has root_ids judge them before any id is changed, so a refused user
 * leaves the process as it was.
 */
#include "serve/privileges.hpp"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace quarn {

std::optional<std::string> root_ids(const std::string& name, uid_t uid, gid_t gid,
                                    const std::vector<gid_t>& groups) {
    // The user id is named first, then the own group: uid 1000 with gid 1000 and groups {1000, 0}
    // gives "is in root's group (gid 0)".
    const std::string what = uid == 0   ? "is root (uid 0)"
                             : gid == 0 ? "has root's group (gid 0) as its own"
                                        : "is in root's group (gid 0)";
    bool root_group = gid == 0;
    for (const gid_t g : groups) root_group = root_group || g == 0;
    if (uid != 0 && !root_group) return std::nullopt;
    return "--user " + name + " " + what +
           ", and the games would run with root's rights; name an ordinary user";
}

bool become_user(const std::string& name, std::string& error) {
    // The strings in the found entry point into this buffer, so it must outlive their last use
    // below.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    const int err = getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
    if (found == nullptr) {
        error = "unknown user '" + name + "'" +
                (err != 0 ? std::string(" (") + std::strerror(err) + ")" : std::string());
        return false;
    }
    // Its groups as initgroups would give them.
    std::vector<gid_t> groups(64);
    for (;;) {
        int count = static_cast<int>(groups.size());
        // When the list is too small, count comes back as the number needed, and the loop retries
        // with room to spare. On success the resize matters too: the unused entries are zeros,
        // which root_ids would take for root's group.
        if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) >= 0) {
            groups.resize(static_cast<std::size_t>(count));
            break;
        }
        groups.resize(static_cast<std::size_t>(count) + 64);
    }
    if (const std::optional<std::string> why =
            root_ids(name, found->pw_uid, found->pw_gid, groups)) {
        error = *why;
        return false;
    }
    if (geteuid() == found->pw_uid && getuid() == found->pw_uid && getgid() == found->pw_gid)
        return true;
    // Groups first, while still allowed to set them; the user last.
    if (initgroups(found->pw_name, found->pw_gid) != 0 || setgid(found->pw_gid) != 0 ||
        setuid(found->pw_uid) != 0) {
        // The chain stops at its first failing call, so errno still belongs to that one.
        error = "cannot run as user '" + name + "': " + std::strerror(errno);
        return false;
    }
    // A way back would mean the change did not hold.
    if (setuid(0) == 0) {
        error = "cannot run as user '" + name + "': root could be regained";
        return false;
    }
    return true;
}

}  // namespace quarn
