// The teacher's actions on the list, carried out where a lock wait blocks nobody else (a
// helper process of their own), and their replies carried back as text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/stop_signal.hpp"
#include "serve/reply.hpp"
#include "serve/routes.hpp"

namespace quarn {

// Carries out `action` on the list in `folder`: takes the list's lock, and may wait for it
// until `cancel` or a terminating signal ends the wait. `fresh_list`: the supplied list's
// bytes, which a new list starts from.
// `store`: the connection string of the store that keeps the list instead (--store).
Reply carry_out(const ListAction& action, const std::filesystem::path& folder,
                const std::optional<std::string>& fresh_list, const Cancel& cancel,
                const std::optional<std::string>& store = std::nullopt);

// A reply as text and back: its status, type and body (a list action's reply has no headers
// of its own).
std::string reply_text(const Reply& reply);
std::optional<Reply> reply_of_text(std::string_view text);

}  // namespace quarn
