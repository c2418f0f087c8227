/*
 * Sends SQL through libpq and turns a failed statement into a StoreError, so callers deal in
 * results and not in status codes. A Result clears what libpq allocated when it goes out of scope,
 * on a throw too. The two bytea helpers undo each other.
 */
#include "store/pg_statements.hpp"

#include "store/store.hpp"

namespace quarn::pg {

std::string first_line(const char* text) {
    std::string line = text ? text : "";
    if (const std::size_t end = line.find('\n'); end != std::string::npos) line.resize(end);
    return line;
}

Result run(PGconn* conn, const std::string& sql, const std::vector<std::string>& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    // The pointers borrow from `params`, which outlives the call. Each text ends at its first NUL,
    // so raw bytes have to go through bytea_text first.
    for (const std::string& p : params) values.push_back(p.c_str());
    Result r(PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                          values.data(), nullptr, nullptr, 0));
    // libpq gives a null result when it could not make one at all; the message then has to come
    // from the connection.
    const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw StoreError(first_line(r ? PQresultErrorMessage(r.get()) : PQerrorMessage(conn)));
    return r;
}

void run_fixed(PGconn* conn, const char* sql) {
    Result r(PQexec(conn, sql));
    const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw StoreError(first_line(r ? PQresultErrorMessage(r.get()) : PQerrorMessage(conn)));
}

// An SQL NULL comes back as an empty string.
std::string cell(const Result& r, int row, int column) {
    return std::string(PQgetvalue(r.get(), row, column),
                       static_cast<std::size_t>(PQgetlength(r.get(), row, column)));
}

std::string bytea_text(std::string_view bytes) {
    constexpr char digits[] = "0123456789abcdef";
    std::string out = "\\x";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string bytes_of(const std::string& text) {
    const auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    std::string out;
    // Starts past the "\x": in "\x4142" the digits 4 and 1 give 4 * 16 + 1 = 65, 'A'.
    for (std::size_t i = 2; i + 1 < text.size(); i += 2)
        out += static_cast<char>(nibble(text[i]) * 16 + nibble(text[i + 1]));
    return out;
}

}  // namespace quarn::pg
