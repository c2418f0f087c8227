// The store's few ways of talking to PostgreSQL through libpq, shared by the class's store and
// the live drill's: a statement with its parameters as text (never in the SQL), its cells, and
// bytea's text forms. Inside store/ only.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::pg {

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// The first line of libpq's message: a log line or a report holds one.
std::string first_line(const char* text);
// Runs one statement with its parameters as text; throws StoreError with the server's line.
Result run(PGconn* conn, const std::string& sql, const std::vector<std::string>& params = {});
// A statement of fixed text only, which may hold several: no parameter can reach it.
void run_fixed(PGconn* conn, const char* sql);
std::string cell(const Result& r, int row, int column);
// bytea's input form ("\x4142"), and the bytes of bytea as PostgreSQL gives it, in hex.
std::string bytea_text(std::string_view bytes);
std::string bytes_of(const std::string& text);

}  // namespace quarn::pg
