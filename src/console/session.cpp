/*
 * Runs the program and folds its return value or exception into one status and message.
 */
#include "console/session.hpp"

#include <exception>

#include "base/program_end.hpp"

namespace quarn {

SessionEnd run_session(const std::function<int()>& run) {
    try {
        return SessionEnd{run(), ""};
    } catch (const ProgramEnd& end) {
        // Handlers are tried in order, so this one comes first to keep the end's own status and
        // message.
        return SessionEnd{end.status, end.message};
    } catch (const std::exception& e) {
        return SessionEnd{internal_error_status,
                          std::string("quarn-drill: internal error: ") + e.what()};
    } catch (...) {
        return SessionEnd{internal_error_status, "quarn-drill: internal error: unknown exception"};
    }
}

}  // namespace quarn
