#include "console/terminal/terminal_keys.hpp"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "console/terminal/terminfo.hpp"

namespace quarn {

std::vector<KeySequence> terminfo_sequences() {
    struct Capability {
        const char* name;
        Key key;
    };
    // The keypad's corner keys are the editing keys they stand for; its centre is the PC's
    // keypad 5. kLFT5, kRIT5 and kEND5 are the extended names for the Ctrl forms.
    static const Capability capabilities[] = {
        {"kf1", scan_key(59)},       {"kf2", scan_key(60)},     {"kf3", scan_key(61)},
        {"kf4", scan_key(62)},       {"kf5", scan_key(63)},     {"kf6", scan_key(64)},
        {"kf7", scan_key(65)},       {"kf8", scan_key(66)},     {"kf9", scan_key(67)},
        {"kf10", scan_key(68)},      {"kf11", keys::f11},       {"kf12", keys::f12},
        {"kcuu1", keys::up},         {"kcud1", keys::down},     {"kcub1", keys::left},
        {"kcuf1", keys::right},      {"khome", keys::home},     {"kend", keys::end},
        {"kpp", keys::page_up},      {"knp", keys::page_down},  {"kich1", keys::insert},
        {"kdch1", keys::del},        {"kent", keys::enter},     {"kcbt", scan_key(15)},
        {"ka1", keys::home},         {"ka3", keys::page_up},    {"kb2", scan_key(76)},
        {"kc1", keys::end},          {"kc3", keys::page_down},  {"kLFT5", keys::ctrl_left},
        {"kRIT5", keys::ctrl_right}, {"kEND5", keys::ctrl_end},
    };
    std::vector<KeySequence> out;
    for (const Capability& c : capabilities) {
        const char* s = tigetstr(c.name);
        if (is_string_cap(s)) out.push_back({s, c.key});
    }
    return out;
}

}  // namespace quarn
