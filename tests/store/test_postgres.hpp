// A fresh database of the tests' own PostgreSQL (the CTest fixture "postgres", which names its
// connection in the file QUARN_TEST_POSTGRES), made for one test and dropped after it.
#pragma once

#include <libpq-fe.h>
#include <stdlib.h>
#include <sys/random.h>

#include <fstream>
#include <string>

namespace quarn {

// Runs fixed SQL as the cluster's superuser on `conninfo`; gives libpq's message or "".
inline std::string admin_sql(const std::string& conninfo, const std::string& sql) {
    PGconn* c = PQconnectdb(conninfo.c_str());
    std::string why;
    if (PQstatus(c) != CONNECTION_OK) {
        why = PQerrorMessage(c);
    } else {
        PGresult* r = PQexec(c, sql.c_str());
        const ExecStatusType s = PQresultStatus(r);
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) why = PQresultErrorMessage(r);
        PQclear(r);
    }
    PQfinish(c);
    return why;
}

struct TestDatabase {
    std::string admin;  // the superuser's connection to the cluster
    std::string name;   // the database's
    std::string uri;    // the superuser's connection to this database
    std::string why;    // why there is none, for GTEST_SKIP or a failure

    TestDatabase() {
        const char* info = ::getenv("QUARN_TEST_POSTGRES");
        if (!info || !*info) {
            why = "no test PostgreSQL: run through ctest, whose fixture \"postgres\" starts one";
            return;
        }
        std::ifstream in(info);
        std::getline(in, admin);
        if (admin.empty() || admin.rfind("skip: ", 0) == 0) {
            why = admin.empty() ? "the test PostgreSQL did not start" : admin.substr(6);
            admin.clear();
            return;
        }
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != sizeof random) random[0] = 0;
        name = "quarn_test_";
        for (const unsigned char r : random) name += "abcdefghijklmnopqrstuvwxyz0123456789"[r % 36];
        why = admin_sql(admin, "CREATE DATABASE " + name);
        if (!why.empty()) {
            name.clear();
            return;
        }
        uri = with_database(name);
    }
    ~TestDatabase() {
        if (!name.empty()) admin_sql(admin, "DROP DATABASE " + name + " WITH (FORCE)");
    }
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    bool ready() const { return !uri.empty(); }
    // The cluster's connection with another database (and user, when given).
    std::string with_database(const std::string& db, const std::string& user = "") const {
        std::string out = admin;
        const std::size_t at = out.find("dbname=");
        out = out.substr(0, at) + "dbname=" + db;
        if (!user.empty()) {
            const std::size_t u = out.find("user=");
            const std::size_t end = out.find(' ', u);
            out = out.substr(0, u) + "user=" + user + out.substr(end);
        }
        return out;
    }
    std::string sql(const std::string& text) const { return admin_sql(uri, text); }
};

}  // namespace quarn
