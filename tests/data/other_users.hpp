// Two throw-away Unix users and a group they share, made for one test and removed after it, and
// a way to run part of the test as either of them: what a folder shared by several players
// looks like. Making users needs root; elsewhere the test is skipped and says so.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "child_process.hpp"

namespace quarn::test {

struct TestUser {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;  // the user's own group
};

class OtherUsers {
  public:
    // Names carry this process's id, as tests run side by side, each in a process of its own.
    OtherUsers() {
        if (::geteuid() != 0) {
            skip_reason = "making test users needs root";
            return;
        }
        const std::string stem = "qd" + std::to_string(::getpid());
        group = stem + "g";
        a.name = stem + "a";
        b.name = stem + "b";
        remove();  // leftovers of a killed run under the same id
        if (!run("groupadd " + group) || !add_user(a) || !add_user(b)) {
            skip_reason = "groupadd or useradd failed";
            remove();
            return;
        }
        if (const ::group* g = ::getgrnam(group.c_str())) group_gid = g->gr_gid;
        made_ = true;
    }
    ~OtherUsers() {
        if (made_) remove();
    }
    OtherUsers(const OtherUsers&) = delete;
    OtherUsers& operator=(const OtherUsers&) = delete;

    // Runs `body` in a child as `who` (their own group first, the shared group as well) with
    // the umask `mask`.
    ChildResult run_as(const TestUser& who, mode_t mask, const std::function<int(int)>& body) {
        Child child([&](int out) {
            const gid_t groups[] = {who.gid, group_gid};
            if (::setgroups(2, groups) != 0 || ::setresgid(who.gid, who.gid, who.gid) != 0 ||
                ::setresuid(who.uid, who.uid, who.uid) != 0)
                return 99;
            ::umask(mask);
            return body(out);
        });
        return child.finish();
    }

    // Hands `path` to `who` and the shared group, with `mode`.
    void give(const std::filesystem::path& path, const TestUser& who, mode_t mode) const {
        if (::lchown(path.c_str(), who.uid, group_gid) != 0 || std::filesystem::is_symlink(path))
            return;
        ::chmod(path.c_str(), mode);
    }

    std::string skip_reason;  // empty when the users are there
    std::string group;
    gid_t group_gid = 0;
    TestUser a, b;

  private:
    // The account files are locked while another test changes them: tried again a while.
    static bool run(const std::string& command) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const int status = std::system((command + " >/dev/null 2>&1").c_str());
            if (status == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool add_user(TestUser& u) {
        if (!run("useradd -M -U -s /usr/sbin/nologin -G " + group + " " + u.name)) return false;
        const passwd* pw = ::getpwnam(u.name.c_str());
        if (!pw) return false;
        u.uid = pw->pw_uid;
        u.gid = pw->pw_gid;
        return true;
    }
    void remove() const {
        for (const std::string& user : {a.name, b.name}) {
            if (::getpwnam(user.c_str())) run("userdel " + user);
            if (::getgrnam(user.c_str())) run("groupdel " + user);
        }
        if (::getgrnam(group.c_str())) run("groupdel " + group);
    }

    bool made_ = false;
};

}  // namespace quarn::test
