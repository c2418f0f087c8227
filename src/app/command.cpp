#include "app/command.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/options.hpp"
#include "app/playing_folder.hpp"
#include "app/translation.hpp"
#include "console/screen.hpp"
#include "data/fatal_error.hpp"
#include "data/file_names.hpp"
#include "data/high_score_file.hpp"
#include "data/supplied_files.hpp"
#include "data/verse_bank.hpp"
#include "flow/steps.hpp"
#include "scores/high_score_steps.hpp"
#include "store/store.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

bool wholly_empty(const HighScoreEntry& e) {
    return e.name.empty() && e.date.empty() && e.score == 0;
}

// A score as the data files write it: digits, with a minus sign when negative.
std::string score_text(float score) {
    std::string text = format_number(score);
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// A hand-edited list can hold any byte; control bytes would reach the terminal as commands,
// and the game's own code page is not the terminal's, so only printable ASCII passes.
std::string printable(std::string text) {
    for (char& c : text)
        if (c < 32 || c > 126) c = '?';
    return text;
}

std::string padded(const std::string& text, std::size_t width, bool right) {
    const std::string fill(width > text.size() ? width - text.size() : 0, ' ');
    return right ? fill + text : text + fill;
}

// The translation of the folder's bank, as its instructions page would name it; or why there
// is none to play. A folder that holds none of the data files (a per-user folder not made yet)
// plays the supplied bank, which its first game copies in.
std::string translation_in_use(const fs::path& folder) {
    const std::string head = "Translation in use: ";
    try {
        const std::optional<fs::path> supplied = supplied_data_folder();
        if (supplied && !holds_data_files(folder))
            return head + printable(load_verse_bank(*supplied).translation);
        return head + printable(load_verse_bank(folder).translation);
    } catch (const FatalError& e) {
        if (e.message == message_of(FileError::file_not_found))
            return head + "none, as there is no Quarn.Dat in " + folder.string();
        return head + "none, as the verse bank cannot be played: " + report_line(e, folder);
    }
}

}  // namespace

HighScoreRow high_score_row(int place, const HighScoreEntry& entry) {
    return {place, entry.name, entry.date, score_text(entry.score)};
}

std::vector<HighScoreRow> high_score_rows(const fs::path& folder) {
    // Read only: a missing list is an empty one, as at the end of a game.
    HighScoreTable table;
    const int n = load_high_scores_if_any(table, folder, high_score_file);
    return high_score_rows(table, n);
}

std::vector<HighScoreRow> high_score_rows(HighScoreTable& table, int n) {
    sort_high_scores(table, n);
    std::vector<HighScoreRow> rows;
    for (int p = 1; p <= std::min(n, high_score_places_shown); ++p) {
        const HighScoreEntry& e = table.at(p);
        if (wholly_empty(e)) continue;
        rows.push_back(high_score_row(p, e));
    }
    return rows;
}

void print_high_scores(std::ostream& out, const fs::path& folder) {
    print_high_scores(out, high_score_rows(folder));
}

void print_high_scores(std::ostream& out, const std::vector<HighScoreRow>& places) {
    struct Row {
        std::string rank, name, date, score;
    };
    std::vector<Row> rows{{"RANK", "NAME", "DATE", "SCORE"}};
    for (const HighScoreRow& r : places)
        rows.push_back(
            {std::to_string(r.place), printable(to_upper(r.name)), printable(r.date), r.score});
    std::size_t name_width = 0, date_width = 0, score_width = 0;
    for (const Row& r : rows) {
        name_width = std::max(name_width, r.name.size());
        date_width = std::max(date_width, r.date.size());
        score_width = std::max(score_width, r.score.size());
    }
    for (const Row& r : rows) {
        std::string line = padded(r.rank, 4, true) + "  " + padded(r.name, name_width, false) +
                           "  " + padded(r.date, date_width, false) + "  " +
                           padded(r.score, score_width, true);
        out << line << '\n';
    }
}

namespace {

// Standard output flushed: a write that failed fails the command.
int written(std::ostream& out, std::ostream& err) {
    out.flush();
    if (out) return 0;
    err << "quarn-drill: cannot write to standard output\n";
    return status_folder_failed;
}

// --help and --version, which need no playing folder.
int print_about(Action action, std::ostream& out, std::ostream& err) {
    const std::optional<fs::path> supplied = supplied_data_folder();
    const std::optional<std::string> where =
        supplied ? std::optional(supplied->string()) : std::nullopt;
    out << (action == Action::help ? usage_text(where) : version_text(where));
    return written(out, err);
}

// --scores and --translation, which act on the playing folder instead of playing in it.
// `module`: the installed Bible module --translation names, if it names one.
int act_on_folder(const Options& options, const BibleModule* module, const PlayingFolder& folder,
                  std::ostream& out, std::ostream& err) {
    if (options.action == Action::scores) {
        if (options.store) {
            Store store(*options.store);
            HighScoreTable table;
            const int n = store.load_list(table);
            print_high_scores(out, high_score_rows(table, n));
        } else {
            print_high_scores(out, folder.path);
        }
        out << translation_in_use(folder.path) << '\n';
    } else {
        out << (module ? choose_module_translation(folder, *module, supplied_data_folder())
                       : choose_translation(folder, *options.supplied_translation,
                                            supplied_data_folder()))
            << '\n';
    }
    return written(out, err);
}

}  // namespace

int run_command(int argc, char* const argv[], const fs::path& start, bool has_terminal,
                std::ostream& out, std::ostream& err,
                const std::function<int(const fs::path&)>& play, const ServeCommand& serve) {
    Options options;
    std::string mistake;
    if (!parse_options(argc, argv, options, mistake)) {
        err << mistake << '\n';
        return status_usage;
    }
    if (options.action == Action::help || options.action == Action::version)
        return print_about(options.action, out, err);

    // The modules are looked for only when a name needs them: the builder runs to list them.
    std::vector<BibleModule> modules;
    const BibleModule* module = nullptr;
    if (options.action == Action::translation && !options.supplied_translation) {
        modules = installed_modules();
        if (same_in_any_case(*options.translation, "list")) {
            out << translation_list(modules);
            if (!bank_builder())
                err << "quarn-drill: no Bible modules are listed, as the bank builder, "
                       "quarn-bank, is not installed\n";
            return written(out, err);
        }
        module = find_module(modules, *options.translation);
        if (!module) {
            // The known names are the help this mistake needs; without the builder no module
            // name can be known, which is the thing to say.
            err << "quarn-drill: unknown translation '" << *options.translation
                << "'; the known ones are " << known_translations(modules);
            if (!bank_builder())
                err << "; a Bible module's name needs the bank builder, quarn-bank, which is not "
                       "installed";
            err << '\n';
            return status_usage;
        }
    }

    if (options.store && holds_password(*options.store)) {
        // Anyone on the machine can read a command line.
        err << "quarn-drill: --store takes no password in its URI, as anyone on this machine can "
               "read a command line; put it in ~/.pgpass, the file PGPASSFILE names, or a "
               "service file (see the README)\n";
        return status_usage;
    }
    if (options.action == Action::export_store || options.action == Action::import_store) {
        try {
            Store store(*options.store);
            const fs::path dir = *options.transfer_folder;
            if (options.action == Action::export_store) {
                store.export_folder(dir);
                out << "Wrote TOP.DAT, QDNUM.DAT and RESULTS.CSV of the store " << store.name()
                    << " into " << dir.string() << '\n';
            } else {
                store.import_folder(dir);
                out << "Loaded the files of " << dir.string() << " into the store " << store.name()
                    << '\n';
            }
        } catch (const StoreError& e) {
            err << "quarn-drill: " << e.what() << '\n';
            return status_folder_failed;
        } catch (const FatalError& e) {
            err << "quarn-drill: " << report_line(e, *options.transfer_folder) << '\n';
            return status_folder_failed;
        }
        return written(out, err);
    }

    std::optional<fs::path> named;
    if (options.folder) named = fs::path(*options.folder);
    if (options.action == Action::serve && serve)
        return serve(options, [&]() -> std::optional<fs::path> {
            PlayingFolder chosen;
            try {
                chosen = choose_playing_folder(named, start);
                if (chosen.seeded) seed_playing_folder(chosen.path, supplied_data_folder());
                return chosen.path;
            } catch (const FolderError& e) {
                err << e.what() << '\n';
            } catch (const FatalError& e) {
                err << "quarn-drill: " << report_line(e, chosen.path) << '\n';
            }
            return std::nullopt;
        });
    PlayingFolder folder;
    try {
        folder = choose_playing_folder(named, start);
        if (options.action == Action::scores || options.action == Action::translation)
            return act_on_folder(options, module, folder, out, err);
        if (folder.seeded && has_terminal) seed_playing_folder(folder.path, supplied_data_folder());
        refuse_supplied_files(folder.path, supplied_data_folder());
    } catch (const FolderError& e) {
        err << e.what() << '\n';
        return status_folder_failed;
    } catch (const FatalError& e) {
        err << "quarn-drill: " << report_line(e, folder.path) << '\n';
        return status_folder_failed;
    } catch (const StoreError& e) {
        err << "quarn-drill: " << e.what() << '\n';
        return status_folder_failed;
    }
    return play(folder.path);
}

}  // namespace quarn
