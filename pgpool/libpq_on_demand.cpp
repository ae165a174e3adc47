// The libpq functions the database pool calls, loaded from libpq.so.5 when the first of them
// is called, not when the program starts. Linking libpq directly loads it and some twenty
// libraries it needs (TLS, Kerberos, LDAP...) into every process that links the pool, whether
// it opens a database or not: 4 to 5 MiB of memory and their start-up work in each run of
// vexlor-cli (bench/maintenance/upgrade_batch.sh, docs/PERFORMANCE.md).
//
// Each function here has libpq's own declaration (libpq-fe.h), so a signature that differs
// does not compile; a libpq function the pool starts to call needs its line here (the link
// names it otherwise). Where libpq cannot be loaded, no connection is ever made: the connect
// returns a connection that is bad from the start, whose error text says why.
#include <dlfcn.h>
#include <libpq-fe.h>

#include <string>

namespace {

struct Library {
    void* handle = nullptr;
    std::string error;
};

const Library& library() {
    static const Library lib = [] {
        Library l;
        // RTLD_LOCAL: its symbols serve only the lookups below.
        l.handle = ::dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
        if (!l.handle) {
            const char* why = ::dlerror();
            l.error = std::string("the PostgreSQL client library (libpq.so.5) cannot be loaded: ") +
                      (why ? why : "unknown reason");
        }
        return l;
    }();
    return lib;
}

// The function `name` of libpq, or nullptr when libpq or the function is missing.
template <typename F>
F lookup(const char* name) {
    const Library& lib = library();
    if (!lib.handle) return nullptr;
    return reinterpret_cast<F>(::dlsym(lib.handle, name));
}

// What the connect returns where libpq is missing: never dereferenced, only recognised here.
char g_missing;
PGconn* missingConnection() {
    return reinterpret_cast<PGconn*>(&g_missing);
}

}  // namespace

// The function of libpq named like the calling one, looked up once.
#define VEXLOR_LIBPQ(name) static const auto fn = lookup<decltype(&::name)>(#name)

extern "C" {

PGconn* PQconnectdbParams(const char* const* keywords, const char* const* values,
                          int expand_dbname) {
    VEXLOR_LIBPQ(PQconnectdbParams);
    if (!fn) return missingConnection();
    return fn(keywords, values, expand_dbname);
}

void PQfinish(PGconn* conn) {
    VEXLOR_LIBPQ(PQfinish);
    if (!fn || conn == missingConnection()) return;
    fn(conn);
}

ConnStatusType PQstatus(const PGconn* conn) {
    VEXLOR_LIBPQ(PQstatus);
    if (!fn || conn == missingConnection()) return CONNECTION_BAD;
    return fn(conn);
}

char* PQerrorMessage(const PGconn* conn) {
    VEXLOR_LIBPQ(PQerrorMessage);
    if (!fn || conn == missingConnection()) return const_cast<char*>(library().error.c_str());
    return fn(conn);
}

PGresult* PQexec(PGconn* conn, const char* query) {
    VEXLOR_LIBPQ(PQexec);
    if (!fn || conn == missingConnection()) return nullptr;
    return fn(conn, query);
}

PGresult* PQexecParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                       const char* const* paramValues, const int* paramLengths,
                       const int* paramFormats, int resultFormat) {
    VEXLOR_LIBPQ(PQexecParams);
    if (!fn || conn == missingConnection()) return nullptr;
    return fn(conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats,
              resultFormat);
}

ExecStatusType PQresultStatus(const PGresult* res) {
    VEXLOR_LIBPQ(PQresultStatus);
    if (!fn) return PGRES_FATAL_ERROR;
    return fn(res);
}

char* PQresultErrorMessage(const PGresult* res) {
    VEXLOR_LIBPQ(PQresultErrorMessage);
    if (!fn) return const_cast<char*>("");
    return fn(res);
}

char* PQresultErrorField(const PGresult* res, int fieldcode) {
    VEXLOR_LIBPQ(PQresultErrorField);
    if (!fn) return nullptr;
    return fn(res, fieldcode);
}

int PQntuples(const PGresult* res) {
    VEXLOR_LIBPQ(PQntuples);
    if (!fn) return 0;
    return fn(res);
}

char* PQgetvalue(const PGresult* res, int tup_num, int field_num) {
    VEXLOR_LIBPQ(PQgetvalue);
    if (!fn) return const_cast<char*>("");
    return fn(res, tup_num, field_num);
}

int PQgetlength(const PGresult* res, int tup_num, int field_num) {
    VEXLOR_LIBPQ(PQgetlength);
    if (!fn) return 0;
    return fn(res, tup_num, field_num);
}

int PQgetisnull(const PGresult* res, int tup_num, int field_num) {
    VEXLOR_LIBPQ(PQgetisnull);
    if (!fn) return 1;
    return fn(res, tup_num, field_num);
}

void PQclear(PGresult* res) {
    VEXLOR_LIBPQ(PQclear);
    if (!fn) return;
    fn(res);
}

}  // extern "C"
