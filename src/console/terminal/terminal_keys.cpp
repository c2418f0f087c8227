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
    // keypad 5. Where they are the keypad's application codes, the decoder types the digits
    // instead. kLFT5, kRIT5 and kEND5 are the extended names for the Ctrl forms.
    static const Capability capabilities[] = {
        {"kf1", keys::f_key(1)},     {"kf2", keys::f_key(2)},   {"kf3", keys::f_key(3)},
        {"kf4", keys::f_key(4)},     {"kf5", keys::f_key(5)},   {"kf6", keys::f_key(6)},
        {"kf7", keys::f_key(7)},     {"kf8", keys::f_key(8)},   {"kf9", keys::f_key(9)},
        {"kf10", keys::f_key(10)},   {"kf11", keys::f11},       {"kf12", keys::f12},
        {"kcuu1", keys::up},         {"kcud1", keys::down},     {"kcub1", keys::left},
        {"kcuf1", keys::right},      {"khome", keys::home},     {"kend", keys::end},
        {"kpp", keys::page_up},      {"knp", keys::page_down},  {"kich1", keys::insert},
        {"kdch1", keys::del},        {"kent", keys::enter},     {"kcbt", keys::back_tab},
        {"ka1", keys::home},         {"ka3", keys::page_up},    {"kb2", keys::keypad_centre},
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
