#include "app/translation.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <system_error>

#include "data/fatal_error.hpp"
#include "data/file_bytes.hpp"
#include "data/file_lock.hpp"
#include "data/file_names.hpp"
#include "data/file_replace.hpp"
#include "data/free_name_copy.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// The supplied bank of `t`; nothing when it is not there.
std::optional<std::string> supplied_bank(const Translation& t,
                                         const std::optional<fs::path>& supplied) {
    if (!supplied) return std::nullopt;
    try {
        return read_data_file(*supplied / t.bank_file, std::string("reading ") + t.bank_file, true);
    } catch (const FatalError& e) {
        throw FolderError(std::string("quarn-drill: cannot read the supplied ") + t.name +
                          " bank: " + report_line(e, *supplied));
    }
}

// A bank the player has not made: one of the supplied ones, which can be had again any time.
bool is_supplied_bank(const std::string& bytes, const std::optional<fs::path>& supplied) {
    return std::any_of(std::begin(translations), std::end(translations), [&](const Translation& t) {
        try {
            return supplied_bank(t, supplied) == bytes;
        } catch (const FolderError&) {
            return false;  // then it is kept, which loses nothing
        }
    });
}

// Keeps the folder's bank as it is now (`bytes`, read under the lock) under the first free name
// of NAME.bak, NAME.bak.1, ..., no more open than the bank itself.
std::string keep_backup(const std::string& bytes, mode_t mode, const fs::path& folder,
                        const std::string& name) {
    std::error_code ec;
    const auto name_for = [&](int n) {
        // Built by appends: GCC 12 at -O3 warns falsely about `"." + std::to_string(n)`.
        std::string backup = name;
        backup += ".bak";
        if (n > 0) backup.append(".").append(std::to_string(n));
        return backup;
    };
    std::string kept = copy_to_free_name(bytes, folder, name_for, mode, ec);
    if (ec) fail_file(ec.value(), "writing " + name + ".bak");
    return kept;
}

// A module's text as a line of ours: control codes, which a terminal would act on, as blanks.
std::string printable(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    return text;
}

struct Run {
    int status = -1;  // the exit status; -1 when it could not be run or did not exit
    std::string out;  // what it wrote to standard output
};

// Runs the builder with `args`, no shell between: its standard output is read, its standard
// error is ours (or dropped, when `quiet`), its standard input is empty.
Run run_builder(const fs::path& program, const std::vector<std::string>& args, bool quiet = false) {
    std::vector<std::string> argv_text = {program.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(argv_text.size() + 1);
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    Run run;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return run;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n > 0)
            run.out.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The bank the builder makes of `module`; nothing when it makes none (it has said why).
std::optional<std::string> module_bank(const fs::path& builder, const std::string& module,
                                       const std::optional<fs::path>& supplied,
                                       bool quiet = false) {
    // The builder follows the supplied bank's verses; it finds them as the game does.
    std::vector<std::string> args = {"--short", module};
    if (supplied) {
        args.push_back("--references");
        args.push_back((*supplied / "Quarn.Dat").string());
    }
    args.push_back("--");
    args.push_back(module);
    args.push_back("-");
    Run run = run_builder(builder, args, quiet);
    if (run.status != 0 || run.out.empty()) return std::nullopt;
    return std::move(run.out);
}

// A bank the builder made of an installed module, which it can make again: its name record,
// last, holds the module's name as the short name.
bool is_module_bank(const std::string& bytes, const std::optional<fs::path>& supplied) {
    const std::string end = "\"\r\n";
    if (!bytes.ends_with(end)) return false;
    const std::size_t line = bytes.rfind("\r\n", bytes.size() - end.size() - 1);
    const std::size_t start = line == std::string::npos ? 0 : line + 2;
    const std::size_t short_at = bytes.rfind(",\"", bytes.size() - end.size());
    if (bytes.compare(start, 3, "0,\"") != 0 || short_at == std::string::npos || short_at < start)
        return false;
    const std::string name = bytes.substr(short_at + 2, bytes.size() - end.size() - short_at - 2);
    const std::optional<fs::path> builder = bank_builder();
    const std::vector<BibleModule> modules =
        builder ? installed_modules() : std::vector<BibleModule>{};
    const BibleModule* m = find_module(modules, name);
    // Made again only to compare: its notes are about the bank being left, so they are dropped.
    return m && m->name == name && module_bank(*builder, name, supplied, true) == bytes;
}

// Makes `bank` the Quarn.Dat of `folder`, all or nothing, under the file's lock, keeping a
// player's own bank as a numbered backup; `name` says which translation it is.
std::string make_folders_bank(const PlayingFolder& folder, const std::string& bank,
                              const std::string& name, const std::optional<fs::path>& supplied) {
    if (folder.seeded) seed_playing_folder(folder.path, supplied);

    const fs::path file = data_file(folder.path, "Quarn.Dat");
    const std::string file_name = file.filename().string();
    const std::string writing = "writing " + file_name;
    // One lock over the look, the backup and the replace, so that two such commands at once
    // cannot both take the other's new bank for the player's own.
    refuse_supplied_file(file, writing, supplied);
    const FileLock lock(file, writing);
    struct stat old_status {};
    const std::optional<std::string> old =
        read_data_file(file, "reading " + file_name, true, &old_status);
    const std::string what = file_name + " in " + folder.path.string();
    const std::string bank_is = " the " + name + " bank";
    if (old == bank) return what + " already is" + bank_is;
    std::string kept;
    if (old && !is_supplied_bank(*old, supplied) && !is_module_bank(*old, supplied))
        kept = keep_backup(*old, old_status.st_mode, folder.path, file_name);
    replace_data_file(file, bank, writing, {&lock});
    std::string line = what + " is now" + bank_is;
    if (!kept.empty()) line += "; the old one is kept as " + kept;
    return line;
}

}  // namespace

const Translation* find_translation(std::string_view key) {
    for (const Translation& t : translations) {
        const std::string_view k = t.key;
        if (k.size() == key.size() &&
            std::equal(k.begin(), k.end(), key.begin(), [](char a, char b) {
                return a == std::tolower(static_cast<unsigned char>(b));
            }))
            return &t;
    }
    return nullptr;
}

std::string known_translations(const std::vector<BibleModule>& modules) {
    std::string text;
    for (std::size_t i = 0; i < std::size(translations); ++i) {
        if (i > 0) text += i + 1 == std::size(translations) ? " and " : ", ";
        text += std::string(translations[i].key) + " (" + translations[i].name + ")";
    }
    for (std::size_t i = 0; i < modules.size(); ++i) {
        text += i == 0                    ? "; the installed Bible modules "
                : i + 1 == modules.size() ? " and "
                                          : ", ";
        text += modules[i].name;
    }
    return text;
}

std::string choose_translation(const PlayingFolder& folder, const Translation& t,
                               const std::optional<fs::path>& supplied) {
    // Had first, so that a missing bank makes no folder.
    const std::optional<std::string> bank = supplied_bank(t, supplied);
    if (!bank)
        throw FolderError(std::string("quarn-drill: cannot find the supplied ") + t.name +
                          " bank, " + t.bank_file + " (looked " +
                          (supplied ? "in " + supplied->string()
                                    : std::string("beside the program and in " QUARN_DATA_DIR)) +
                          ")");
    return make_folders_bank(folder, *bank, t.name, supplied);
}

std::optional<fs::path> bank_builder() {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    for (const fs::path& p :
         {ec ? fs::path() : program.parent_path() / "quarn-bank", fs::path(QUARN_BANK_PROGRAM)})
        if (!p.empty() && access(p.c_str(), X_OK) == 0) return p;
    return std::nullopt;
}

std::vector<BibleModule> installed_modules() {
    const std::optional<fs::path> builder = bank_builder();
    if (!builder) return {};
    const Run run = run_builder(*builder, {"--list"});
    std::vector<BibleModule> modules;
    if (run.status != 0) return modules;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t a = line.find('\t');
        const std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (b == std::string::npos) continue;
        modules.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
    }
    return modules;
}

bool same_in_any_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

const BibleModule* find_module(const std::vector<BibleModule>& modules, std::string_view name) {
    for (const BibleModule& m : modules)
        if (same_in_any_case(m.name, name)) return &m;
    return nullptr;
}

std::string translation_list(const std::vector<BibleModule>& modules) {
    std::vector<std::array<std::string, 3>> rows;
    for (const Translation& t : translations) rows.push_back({t.key, t.language, t.name});
    for (const BibleModule& m : modules)
        rows.push_back({m.name, m.language, printable(m.description)});
    std::size_t name_width = 0, language_width = 0;
    for (const auto& r : rows) {
        name_width = std::max(name_width, r[0].size());
        language_width = std::max(language_width, r[1].size());
    }
    std::string text;
    for (const auto& r : rows)
        text += r[0] + std::string(name_width - r[0].size() + 2, ' ') + r[1] +
                std::string(language_width - r[1].size() + 2, ' ') + r[2] + "\n";
    return text;
}

std::string choose_module_translation(const PlayingFolder& folder, const BibleModule& module,
                                      const std::optional<fs::path>& supplied) {
    const std::optional<fs::path> builder = bank_builder();
    if (!builder)
        throw FolderError("quarn-drill: cannot make a bank from " + module.name +
                          ": the bank builder, quarn-bank, is not installed (looked beside the "
                          "program and at " QUARN_BANK_PROGRAM ")");
    const std::optional<std::string> bank = module_bank(*builder, module.name, supplied);
    if (!bank)
        throw FolderError("quarn-drill: no bank made from " + module.name +
                          "; the folder's Quarn.Dat is left as it was");
    return make_folders_bank(folder, *bank, printable(module.description), supplied);
}

}  // namespace quarn
