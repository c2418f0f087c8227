#include "data/verse_bank.hpp"

#include <set>
#include <string_view>
#include <utility>

#include "data/fatal_error.hpp"
#include "data/file_names.hpp"
#include "data/record_file.hpp"

namespace quarn {

namespace {
constexpr int asked_slots = 330;
constexpr float highest_asked_id = 329;
constexpr std::size_t verses_per_game = 10;

// A name record's text as a name: every control code a blank, runs of blanks one, trimmed.
std::string translation_name(std::string_view text) {
    std::string name;
    bool blank = false;
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        // Control codes would move the cursor or beep on the screen, and reach a terminal
        // unchanged when the name is printed there.
        if (code < 32 || code == 127 || c == ' ') {
            blank = true;
            continue;
        }
        if (blank && !name.empty()) name += ' ';
        blank = false;
        name += c;
    }
    return name;
}

}  // namespace

VerseBank load_verse_bank(const std::filesystem::path& folder) {
    const std::filesystem::path file = data_file(folder, "Quarn.Dat");
    VerseBank bank;
    RecordReader in(file);
    // Records beyond the table are left unread: no slot past 330 is ever asked anyway.
    for (std::size_t k = 1; k <= verse_slots && !in.at_end(); ++k) {
        VerseRecord& v = bank.slots[k];
        v.id = in.read_number();
        v.reference = in.read_text();
        v.first_word = in.read_text();
    }
    in.close();

    // Every loaded slot may name the bank: the name is never asked, so the slots the picker
    // looks at do not bound it. Slots never loaded hold an empty text and are passed over.
    for (std::size_t k = 1; k <= verse_slots; ++k) {
        if (bank.slots[k].id != 0) continue;
        std::string name = translation_name(bank.slots[k].reference);
        if (!name.empty()) {
            bank.translation = std::move(name);
            break;
        }
    }

    // A bank that cannot fill a game would make the verse choice wait forever at some drill:
    // say so now, before anyone plays.
    std::set<float> ids;
    for (std::size_t k = 1; k <= asked_slots; ++k) {
        const float id = bank.slots[k].id;
        if (id >= 1 && id <= highest_asked_id && id == static_cast<float>(static_cast<int>(id)))
            ids.insert(id);
    }
    if (ids.size() < verses_per_game)
        fatal_error(file.filename().string() + " holds fewer than 10 verses that can be asked",
                    "checking " + file.filename().string());
    return bank;
}

}  // namespace quarn
