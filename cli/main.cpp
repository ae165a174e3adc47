/*
 * Sets the console to UTF-8, drops the program name and hands the rest of the arguments, stdout
 * and stderr to Run. Run's result becomes the process exit code.
 */
#include <iostream>

#include "cli/command.h"
#include "cli/terminal.h"

int main(int argc, char** argv) {
    vexlor::cli::UseUtf8Console();
    vexlor::cli::Args args(argv + 1, argv + argc);
    return vexlor::cli::Run(args, std::cout, std::cerr);
}
