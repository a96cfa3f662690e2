#pragma once

#include <QString>

#include <optional>

// Questions asked on the terminal of a command-line run.
namespace TerminalPrompt {

// True when standard input is a terminal, so that a question can be answered.
bool canAsk();
// Writes prompt to standard error and reads one line from standard input with echo off (a
// password); nullopt at end of input or when standard input is no terminal. Ctrl+C gives
// nullopt and then raises SIGINT, once the terminal is as it was.
std::optional<QString> askHidden(const QString &prompt);

} // namespace TerminalPrompt
