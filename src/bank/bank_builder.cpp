#include "bank/bank_builder.hpp"

#include <localemgr.h>
#include <markupfiltmgr.h>
#include <swlog.h>
#include <swmgr.h>
#include <swmodule.h>
#include <versekey.h>

#include <charconv>
#include <memory>
#include <optional>

#include "bank/first_word.hpp"

namespace quarn {
namespace {

constexpr const char* bible_type = "Biblical Texts";

struct Place {
    std::string book;  // in English, as the supplied bank writes it
    int chapter = 0, verse = 0;
};

std::optional<Place> place_of(const std::string& reference) {
    const std::size_t blank = reference.rfind(' ');
    const std::size_t colon = reference.find(':', blank == std::string::npos ? 0 : blank);
    if (blank == std::string::npos || colon == std::string::npos) return std::nullopt;
    Place p{reference.substr(0, blank)};
    const char* c = reference.data() + blank + 1;
    const char* end = reference.data() + reference.size();
    const auto [after_chapter, e1] = std::from_chars(c, reference.data() + colon, p.chapter);
    const auto [after_verse, e2] = std::from_chars(reference.data() + colon + 1, end, p.verse);
    if (e1 != std::errc() || e2 != std::errc() || after_chapter != reference.data() + colon ||
        after_verse != end || p.chapter < 1 || p.verse < 1)
        return std::nullopt;
    return p;
}

std::size_t cells(const std::string& utf8) {
    std::size_t n = 0;
    for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    return n;
}

// The library, quiet, giving plain text: no Strong's numbers, notes, cross-references, or
// headings (the psalm titles that stand before verse 1 among them).
struct Library {
    sword::SWMgr mgr{new sword::MarkupFilterMgr(sword::FMT_PLAIN)};
    Library() {
        for (const char* option : {"Headings", "Footnotes", "Strong's Numbers", "Cross-references",
                                   "Morphological Tags", "Lemmas", "Words of Christ in Red"})
            mgr.setGlobalOption(option, "Off");
    }
};

void quiet_library() {
    sword::SWLog::getSystemLog()->setLogLevel(sword::SWLog::LOG_ERROR);
}

// `raw` without its <title> elements: a psalm's title marked canonical stays in the plain text
// even with headings off, yet it is no part of the verse a player reads first.
std::string without_titles(std::string raw) {
    for (std::size_t at = raw.find("<title"); at != std::string::npos;
         at = raw.find("<title", at)) {
        const std::size_t tag_end = raw.find('>', at);
        if (tag_end == std::string::npos) break;
        std::size_t end = tag_end + 1;
        if (raw[tag_end - 1] != '/') {
            const std::size_t close = raw.find("</title>", tag_end);
            end = close == std::string::npos ? raw.size() : close + 8;
        }
        raw.erase(at, end - at);
    }
    return raw;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\n')) s.remove_prefix(1);
    return s;
}

bool ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool starts_with_at(const std::string& text, std::size_t at, std::string_view part) {
    return text.compare(at, part.size(), part) == 0;
}

// Whether the tag at `at` opens or closes a word, or words the translators added.
bool word_boundary_tag(const std::string& raw, std::size_t at) {
    for (const std::string_view tag : {"<w>", "<w ", "</w>", "<transChange", "</transChange>"})
        if (starts_with_at(raw, at, tag)) return true;
    return false;
}

// The raw text with a blank where a word's element ends and the next word's text follows
// with only tags between, and its titles left out (the library leaves them in a text given to
// it); empty when no two words meet so, as in Debian 12's modules.
std::string unglued(const std::string& raw) {
    std::string out;
    bool glued = false, boundary = false;
    char last_text = ' ';
    for (std::size_t i = 0; i < raw.size();) {
        if (starts_with_at(raw, i, "<title")) {
            const std::size_t end = raw.find("</title>", i);
            if (end == std::string::npos) return "";
            i = end + 8;
            continue;
        }
        if (raw[i] == '<') {
            const std::size_t end = raw.find('>', i);
            if (end == std::string::npos) return "";
            boundary = boundary || word_boundary_tag(raw, i);
            out.append(raw, i, end + 1 - i);
            i = end + 1;
            continue;
        }
        if (boundary && ascii_letter(last_text) && ascii_letter(raw[i])) {
            out += ' ';
            glued = true;
        }
        boundary = false;
        last_text = raw[i];
        out += raw[i++];
    }
    return glued ? out : "";
}

// The verse's plain text; empty where the module has none. A word's element ends the word,
// blank or no blank after it: Debian 13's King James module writes "<w>Blessed</w><seg>
// <transChange>are</transChange></seg><w>the poor</w>", with no blank between the words.
//
// A psalm's title marked up in the verse (canonical, so headings off leaves it in) is no part of
// the verse a player reads first: it is taken out either way.
std::string plain_text(sword::SWModule& m) {
    const std::string raw = m.getRawEntry();
    const std::string spaced = unglued(raw);
    if (!spaced.empty())
        return std::string(m.stripText(spaced.c_str(), static_cast<int>(spaced.size())));
    if (raw.find("<title") == std::string::npos) return std::string(m.stripText());
    const std::string untitled = without_titles(raw);
    return std::string(m.stripText(untitled.c_str(), static_cast<int>(untitled.size())));
}

// The description's dashes and curly apostrophes as code page 437 has them ("Santa Biblia —
// Reina Valera 1909" in Debian 13): it only names the translation on the instructions page.
std::string plain_punctuation(std::string text) {
    const struct {
        std::string_view from, to;
    } marks[] = {{"\u2014", "-"}, {"\u2013", "-"}, {"\u2018", "'"}, {"\u2019", "'"}};
    for (const auto& mark : marks)
        for (std::size_t at; (at = text.find(mark.from)) != std::string::npos;)
            text.replace(at, mark.from.size(), mark.to);
    return text;
}

// Whether the module opens its chapters with a word in capitals ("EN el principio").
bool capitalises_openings(sword::SWModule& m) {
    for (const char* opening : {"Gen 1:1", "Matt 1:1"}) {
        m.setKeyText(opening);
        const std::string text = plain_text(m);
        if (!text.empty()) return begins_in_capitals(text);
    }
    return false;
}

// An English book name as printed Bibles give it: SWORD's roman numbers as digits ("I Samuel"
// is 1 Samuel), and the last book as Revelation.
std::string printed_english(std::string name) {
    for (const auto& [roman, digit] : {std::pair{"III ", "3 "}, {"II ", "2 "}, {"I ", "1 "}})
        if (name.starts_with(roman)) {
            name = digit + name.substr(std::string_view(roman).size());
            break;
        }
    if (name == "Revelation of John") name = "Revelation";
    return name;
}

// The reference in the module's language. The book as that language names it; in English the
// list's own name where it names the same book ("Psalm" for Psalms, "1 Thess"), so that a bank
// reads as the list does, and the module's where its translation names the book otherwise
// (Song of Solomon). Where the whole reference would not fit the drill screens, the book's
// short form, with a blank after its number ("1 Thess").
std::string reference_in(const std::string& language, sword::VerseKey& vk, const Place& place) {
    const std::string numbers =
        " " + std::to_string(place.chapter) + ":" + std::to_string(place.verse);
    std::string book = vk.getBookName();
    std::string short_book = vk.getBookAbbrev();
    if (language == "en") {
        book = printed_english(book);
        if (!place.book.empty() && book.starts_with(place.book)) book = place.book;
        if (short_book.size() > 1 && short_book[0] >= '1' && short_book[0] <= '3' &&
            short_book[1] != ' ')
            short_book.insert(1, " ");
    }
    if (cells(book + numbers) <= reference_cells) return book + numbers;
    return short_book + numbers;
}

}  // namespace

std::vector<BibleModule> bible_modules() {
    quiet_library();
    sword::SWMgr mgr;
    std::vector<BibleModule> modules;
    for (const auto& [name, m] : mgr.getModules()) {
        if (std::string(m->getType()) != bible_type) continue;
        modules.push_back({name.c_str(), m->getLanguage() ? m->getLanguage() : "",
                           m->getDescription() ? m->getDescription() : ""});
    }
    return modules;
}

MadeBank make_bank(const std::string& module, const std::vector<BankVerse>& verses,
                   const std::string& short_name) {
    quiet_library();
    Library lib;
    sword::SWModule* m = lib.mgr.getModule(module.c_str());
    if (!m || std::string(m->getType()) != bible_type)
        throw UnknownModule("no Bible module named " + module + " is installed");
    const std::string language = m->getLanguage() ? m->getLanguage() : "en";
    MadeBank made;
    // Without its key a locked module gives no text, only the library's complaints.
    if (const char* cipher = m->getConfigEntry("CipherKey"); cipher && *cipher == '\0') {
        made.locked = true;
        return made;
    }
    const bool capitals = capitalises_openings(*m);

    std::string bytes;
    const auto refuse = [&](const std::string& reference, const std::string& why) {
        made.refusals.push_back(reference + ": " + why);
    };
    // The module's own key, so that its versification decides what it holds.
    std::unique_ptr<sword::SWKey> key(m->createKey());
    auto* vk = dynamic_cast<sword::VerseKey*>(key.get());
    if (!vk) throw UnknownModule(module + " is not a Bible module with verses");
    vk->setAutoNormalize(false);
    sword::VerseKey listed;
    listed.setVersificationSystem("KJV");
    listed.setAutoNormalize(false);
    const bool mapped = std::string_view(vk->getVersificationSystem()) != "KJV";
    // The list's verses in each testament, and those the module has no text for.
    int listed_in[2] = {0, 0}, lacking_in[2] = {0, 0};
    for (const BankVerse& v : verses) {
        const std::optional<Place> place = place_of(v.reference);
        if (!place) {
            refuse(v.reference, "not a reference of book, chapter and verse");
            continue;
        }
        // The list numbers verses as the King James Version does; a module numbered otherwise
        // (the Synodal) is asked the same verse by SWORD's mapping between the two.
        sword::VerseKey& asking = mapped ? listed : *vk;
        asking.setLocale("en");
        asking.setText(v.reference.c_str());
        if (asking.popError() || asking.getChapter() != place->chapter ||
            asking.getVerse() != place->verse || place->chapter > asking.getChapterMax() ||
            place->verse > asking.getVerseMax()) {
            refuse(v.reference, "the module's versification has no such verse");
            continue;
        }
        const int testament = asking.getTestament() == 1 ? 0 : 1;
        ++listed_in[testament];
        if (mapped) {
            vk->positionFrom(listed);
            if (vk->popError()) {
                refuse(v.reference, "the module's versification has no such verse");
                continue;
            }
        }
        // The verse as the module numbers it, which its readers' Bibles print.
        Place asked = *place;
        asked.chapter = vk->getChapter();
        asked.verse = vk->getVerse();
        m->setKey(*vk);
        const std::string text = plain_text(*m);
        if (text.find_first_not_of(" \t\r\n") == std::string::npos) ++lacking_in[testament];
        std::string_view verse = text;
        Opening opening;
        if (capitals && asked.verse == 1) {
            opening = after_untagged_title(text);
            verse = opening.verse;
        }
        const FirstWord word = first_word(verse);
        if (!word.refusal.empty()) {
            refuse(v.reference, text.find_first_not_of(" \t\r\n") == std::string::npos
                                    ? "the module has no text for this verse"
                                    : word.refusal);
            continue;
        }
        if (word.word.size() > one_player_answer) {
            refuse(v.reference, "its first word " + from_cp437(word.word) + " is longer than the " +
                                    std::to_string(one_player_answer) +
                                    " letters an answer can hold");
            continue;
        }
        // Where the builder cannot tell a title from the verse, or passes words over outside
        // the psalms (whose titles are expected), it says so.
        const bool psalm = place->book == "Psalm" || place->book == "Psalms";
        if (capitals && asked.verse == 1 && !opening.found)
            made.notes.push_back(v.reference + ": no opening in capitals, so " +
                                 from_cp437(word.word) +
                                 ", the first word, is taken; check it against the page");
        else if (opening.titled && !psalm)
            made.notes.push_back(
                v.reference + ": " + from_cp437(word.word) + " is taken, the words before it (\"" +
                std::string(trimmed(std::string_view(text).substr(0, text.size() - verse.size()))) +
                "\") as a title");
        if (word.word.size() > two_player_answer)
            made.notes.push_back(v.reference + ": " + from_cp437(word.word) +
                                 " is longer than the " + std::to_string(two_player_answer) +
                                 " letters the two-player game takes, so only one player can "
                                 "answer it");
        // The book as the module's language names it; its short form where the whole
        // reference would not fit the drill screens.
        vk->setLocale(language.c_str());
        const std::string reference = reference_in(language, *vk, asked);
        const std::optional<std::string> shown = to_cp437(reference);
        if (!shown || shown->find('"') != std::string::npos) {
            refuse(v.reference,
                   "its reference \"" + reference + "\" has a character code page 437 cannot show");
            continue;
        }
        bytes += std::to_string(v.id) + ",\"" + *shown + "\",\"" + word.word + "\"\r\n";
    }
    const std::string description = m->getDescription() ? m->getDescription() : module;
    const std::optional<std::string> name = to_cp437(plain_punctuation(description));
    const std::optional<std::string> short_shown = to_cp437(short_name);
    if (!name || name->find('"') != std::string::npos)
        refuse("the name record",
               "the description \"" + description + "\" has a character the bank cannot hold");
    else if (!short_shown || short_shown->find('"') != std::string::npos)
        refuse("the name record",
               "the short name \"" + short_name + "\" has a character the bank cannot hold");
    else
        bytes += "0,\"" + *name + "\",\"" + *short_shown + "\"\r\n";
    // A module of one testament lacks the whole other one: said once, before the verses.
    for (int t = 0; t < 2; ++t)
        if (listed_in[t] > 0 && lacking_in[t] == listed_in[t] && lacking_in[1 - t] == 0)
            made.summary = "the module lacks " + std::to_string(lacking_in[t]) + " of the " +
                           std::to_string(listed_in[0] + listed_in[1]) + " verses: the " +
                           (t == 0 ? "Old" : "New") + " Testament";
    if (made.refusals.empty()) made.bytes = std::move(bytes);
    return made;
}

}  // namespace quarn
