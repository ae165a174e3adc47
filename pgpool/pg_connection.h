#pragma once
// A small RAII layer over libpq: one connection, statements with text parameters, results
// freed on every path. Every wait is bounded: connecting (connect_timeout), statements
// (statement_timeout, lock_timeout) and a peer that vanished (TCP keepalives and user timeout);
// a URL that sets any of these itself keeps its own value.
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace vexlor::pg {

struct ConnDeleter {
    void operator()(pg_conn* c) const;
};
struct ResultDeleter {
    void operator()(pg_result* r) const;
};

using Param = std::optional<std::string>;  // nullopt: SQL NULL

class Result {
  public:
    explicit Result(pg_result* r) : m_result(r) {}
    int Rows() const;
    bool IsNull(int row, int col) const;
    std::string Text(int row, int col) const;  // "" for NULL
    long long Int(int row, int col) const;     // 0 for NULL

  private:
    std::unique_ptr<pg_result, ResultDeleter> m_result;
};

class Connection {
  public:
    // url: postgresql://user:password@host:port/db?... or key=value pairs.
    bool Open(const std::string& url);
    void Close() { m_conn.reset(); }
    // Connected, and the connection has not broken.
    bool IsOpen() const;

    // One statement ($1, $2 ... for the parameters). nullopt on failure, with Error(),
    // SqlState() and Lost() (the connection itself broke) saying why.
    std::optional<Result> Exec(const std::string& sql, const std::vector<Param>& params = {});
    // A statement that returns no rows; false on failure.
    bool Run(const std::string& sql, const std::vector<Param>& params = {});

    const std::string& Error() const { return m_error; }
    const std::string& SqlState() const { return m_sqlState; }
    // The constraint a refused change would have broken, if any.
    const std::string& Constraint() const { return m_constraint; }
    bool Lost() const { return m_lost; }

  private:
    std::unique_ptr<pg_conn, ConnDeleter> m_conn;
    std::string m_error;
    std::string m_sqlState;
    std::string m_constraint;
    bool m_lost = false;
};

// The URL with any password replaced by "***", for messages and traces.
std::string RedactUrl(const std::string& url);

}  // namespace vexlor::pg
