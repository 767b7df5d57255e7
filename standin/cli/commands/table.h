// The sub-commands of `standin`: one row each (table.cpp), and each one's
// entry in its own file here: its help's own parts (...Help), the options
// only it takes (SetUp...) and what runs it once the command line is parsed
// (Start...), over the work of cli/commands.h.
#pragma once

#include "cli/options/command_line.h"

#include <span>

namespace standin::cli {

// Every sub-command, in the order `standin --help` lists them.
std::span<const Command> Commands();

HelpParts RunHelp();
void SetUpRun(CLI::App& command, CommandLine& line);
int StartRun(CommandLine& line);
HelpParts UiHelp();
void SetUpUi(CLI::App& command, CommandLine& line);
int StartUi(CommandLine& line);
void SetUpCensus(CLI::App& command, CommandLine& line);
int StartCensus(CommandLine& line);
HelpParts CleanHelp();
void SetUpClean(CLI::App& command, CommandLine& line);
int StartClean(CommandLine& line);
HelpParts ReportHelp();
void SetUpReport(CLI::App& command, CommandLine& line);
int StartReport(CommandLine& line);
void SetUpRestore(CLI::App& command, CommandLine& line);
int StartRestore(CommandLine& line);

} // namespace standin::cli
