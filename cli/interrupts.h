#pragma once
// Ctrl-C, SIGTERM and SIGHUP (the terminal closed) while a command works on devices: the handler
// only counts them; the command's own loop decides (the first stops the work safely, the second
// ends at once).
namespace vexlor::cli {

class InterruptScope {
  public:
    InterruptScope();   // installs the handlers; the count starts at 0
    ~InterruptScope();  // puts the previous handlers back
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

    int count() const;
    // For tests: counts as if a signal had come.
    static void Raise();
};

}  // namespace vexlor::cli
