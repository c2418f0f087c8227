// One whole program run on a platform that is already open, as every front end runs it: the
// abnormal ends (ProgramEnd) and any other exception become the exit status and the line for
// standard error, which the front end prints once its platform has given the screen back.
#pragma once

#include <functional>
#include <string>

namespace quarn {

// The exit status of a failure that no rule of the game foresees.
inline constexpr int internal_error_status = 70;

struct SessionEnd {
    int status = 0;
    std::string message;  // for standard error; empty when there is nothing to say
};

// Runs `run` (which gives the exit status of a normal end) and says how it ended.
SessionEnd run_session(const std::function<int()>& run);

}  // namespace quarn
