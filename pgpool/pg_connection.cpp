#include "pgpool/pg_connection.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <regex>

namespace vexlor::pg {

namespace {

std::string trimmed(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// Bounded waits, placed before the URL so that the URL's own settings win.
constexpr const char* kDefaultKeys[] = {
    "connect_timeout",  "keepalives",       "keepalives_idle",  "keepalives_interval",
    "keepalives_count", "tcp_user_timeout", "application_name", "options"};
constexpr const char* kDefaultValues[] = {
    "5",
    "1",
    "5",
    "2",
    "3",
    "10000",
    "vexlor",
    "-c statement_timeout=15000 -c lock_timeout=5000 -c idle_in_transaction_session_timeout=60000"};

}  // namespace

void ConnDeleter::operator()(pg_conn* c) const {
    PQfinish(c);
}
void ResultDeleter::operator()(pg_result* r) const {
    PQclear(r);
}

int Result::Rows() const {
    return PQntuples(m_result.get());
}
bool Result::IsNull(int row, int col) const {
    return PQgetisnull(m_result.get(), row, col) != 0;
}
std::string Result::Text(int row, int col) const {
    if (IsNull(row, col)) return {};
    return std::string(PQgetvalue(m_result.get(), row, col),
                       static_cast<size_t>(PQgetlength(m_result.get(), row, col)));
}
long long Result::Int(int row, int col) const {
    return IsNull(row, col) ? 0 : std::strtoll(PQgetvalue(m_result.get(), row, col), nullptr, 10);
}

bool Connection::Open(const std::string& url) {
    m_conn.reset();
    m_error.clear();
    m_sqlState.clear();
    m_lost = false;
    std::vector<const char*> keys(std::begin(kDefaultKeys), std::end(kDefaultKeys));
    std::vector<const char*> values(std::begin(kDefaultValues), std::end(kDefaultValues));
    keys.push_back("dbname");
    values.push_back(url.c_str());
    keys.push_back(nullptr);
    values.push_back(nullptr);
    m_conn.reset(PQconnectdbParams(keys.data(), values.data(), 1));
    if (!m_conn) {
        m_error = "out of memory for a database connection";
        return false;
    }
    if (PQstatus(m_conn.get()) != CONNECTION_OK) {
        m_error = trimmed(PQerrorMessage(m_conn.get()));
        m_lost = true;
        m_conn.reset();
        return false;
    }
    return true;
}

bool Connection::IsOpen() const {
    return m_conn && PQstatus(m_conn.get()) == CONNECTION_OK;
}

std::optional<Result> Connection::Exec(const std::string& sql, const std::vector<Param>& params) {
    m_error.clear();
    m_sqlState.clear();
    m_constraint.clear();
    m_lost = false;
    if (!IsOpen()) {
        m_error = "not connected to the database";
        m_lost = true;
        return std::nullopt;
    }
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const Param& p : params) values.push_back(p ? p->c_str() : nullptr);
    // Without parameters, a script of several statements may run in one call.
    pg_result* raw = params.empty()
                         ? PQexec(m_conn.get(), sql.c_str())
                         : PQexecParams(m_conn.get(), sql.c_str(), static_cast<int>(values.size()),
                                        nullptr, values.data(), nullptr, nullptr, 0);
    Result result(raw);  // freed on every path from here
    ExecStatusType status = PQresultStatus(raw);
    if (raw && (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)) return result;
    m_error = trimmed(raw ? PQresultErrorMessage(raw) : PQerrorMessage(m_conn.get()));
    if (m_error.empty()) m_error = trimmed(PQerrorMessage(m_conn.get()));
    if (raw) {
        m_sqlState = trimmed(PQresultErrorField(raw, PG_DIAG_SQLSTATE));
        m_constraint = trimmed(PQresultErrorField(raw, PG_DIAG_CONSTRAINT_NAME));
    }
    // A server that shuts down ends the session with class 57P0x before the socket closes.
    // An error without a state comes from libpq itself: the server is out of reach.
    m_lost = PQstatus(m_conn.get()) != CONNECTION_OK || m_sqlState.empty() ||
             m_sqlState.starts_with("08") || m_sqlState.starts_with("57P0");
    return std::nullopt;
}

bool Connection::Run(const std::string& sql, const std::vector<Param>& params) {
    return Exec(sql, params).has_value();
}

std::string RedactUrl(const std::string& url) {
    // postgresql://user:secret@host -> postgresql://user:***@host; password=secret -> password=***
    static const std::regex uriPassword(R"(^(postgres(?:ql)?://[^:/@?]*:)[^@/?]*@)");
    static const std::regex keyPassword(R"(((?:^|[\s&?])password=)('[^']*'|[^\s&]*))");
    std::string s = std::regex_replace(url, uriPassword, "$1***@");
    return std::regex_replace(s, keyPassword, "$1***");
}

}  // namespace vexlor::pg
