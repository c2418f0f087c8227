// The processes the server forks at start-up, beside its zygote, to hold what may block (a
// PostgreSQL connection) away from its one thread: the store's process and the live drill's
// link. Their start is the same: a datagram channel, a fork while the server has one thread,
// and the companion's first word back.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

namespace quarn {

struct CompanionEnd {
    pid_t pid = -1;
    int fd = -1;  // the server's end of the channel
};

// Forks `main`, which must not return, as the companion `what` ("the store's process"), named
// `name` for ps: its end of the channel (room for datagrams of `message_limit`, where the
// system allows) at descriptor `child_fd` and nothing else open, the signals as a program
// starts with them (SIGPIPE ignored), ended with the server. Gives the server's end and the
// companion's first datagram in `first` ("" when it ended before saying anything); false, with
// why, when it could not be forked.
bool start_companion(const std::string& what, const char* name, int child_fd,
                     std::size_t message_limit, const std::function<void()>& main,
                     CompanionEnd& end, std::string& first, std::string& why);

}  // namespace quarn
