#pragma once
// The console the command line writes to.
namespace vexlor::cli {

// True when standard output is a terminal (live progress lines), false for a pipe or a file.
bool StdoutIsTerminal();
// Texts are UTF-8; a Windows console shows them only when told so. Nothing to do elsewhere.
void UseUtf8Console();

}  // namespace vexlor::cli
