// A test's own HOME and XDG_DATA_HOME, so that nothing reaches the real per-user folder, and
// the supplied data files the tests compare copies with.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "../data/temp_folder.hpp"

namespace quarn {

// Sets or unsets one environment variable for a scope and puts the old value back after.
struct ScopedEnv {
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = ::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// HOME in a fresh folder, XDG_DATA_HOME unset, and a starting folder beside them.
struct UserFolders {
    TempFolder root;
    std::filesystem::path home = root.path / "home";
    std::filesystem::path start = root.path / "start";
    std::filesystem::path per_user = home / ".local" / "share" / "quarn-drill";
    ScopedEnv home_var{"HOME", home.c_str()};
    ScopedEnv xdg_var{"XDG_DATA_HOME", nullptr};

    UserFolders() {
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(start);
    }
};

inline std::filesystem::path source_data() {
    return std::filesystem::path(QUARN_SOURCE_DIR) / "data";
}

inline std::string file_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace quarn
