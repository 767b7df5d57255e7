#include "cli/options/command_line.h"

#include "cli/options/shared.h"
#include "cli/support.h"
#include "platform/platform.h"

#include <exception>
#include <iostream>

namespace standin::cli {
namespace {

// One line: CLI11's messages can span several.
std::string Joined(std::string text) {
  for (char& c : text)
    if (c == '\n')
      c = ' ';
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

// The arguments as UTF-8 whatever the system handed over, kept alive for
// argv's pointers.
struct Utf8Arguments {
  Utf8Arguments(int argc, char** argv) : strings(platform::Arguments(argc, argv)) {
    for (std::string& argument : strings)
      pointers.push_back(argument.data());
    pointers.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(strings.size()); }
  char** argv() { return pointers.data(); }
  std::vector<std::string> strings;
  std::vector<char*> pointers;
};

// True when `word` names a sub-command (or is an option); false after one
// line on stderr that names it and the nearest sub-command.
bool KnownSubCommand(std::span<const Command> commands, std::string_view word) {
  std::vector<std::string> names;
  for (const Command& command : commands)
    names.emplace_back(command.name);
  const std::string unknown = UnknownSubCommand(word, names);
  if (!unknown.empty())
    std::cerr << "standin: " << unknown << '\n';
  return unknown.empty();
}

// Each row as a CLI11 sub-command of `app`, in the table's order: its
// options in the order of its steps, then its help.
std::vector<CLI::App*> AddSubCommands(CLI::App& app, std::span<const Command> commands, CommandLine& line) {
  std::vector<CLI::App*> apps;
  for (const Command& command : commands) {
    CLI::App* sub = app.add_subcommand(std::string(command.name), std::string(command.summary));
    for (const Step step : command.steps)
      AddStep(step, command, *sub, line);
    sub->footer(HelpText(command.help, command.name, command.helpParts ? command.helpParts() : HelpParts{}));
    apps.push_back(sub);
  }
  return apps;
}

} // namespace

int RunCommandLine(std::span<const Command> commands, const Build& build, int argc, char** argv) {
  Utf8Arguments arguments(argc, argv);
  argc = arguments.argc();
  argv = arguments.argv();
  if (argc > 1 && !KnownSubCommand(commands, argv[1]))
    return kBadArguments;
  CLI::App app{"standin: the stand-in host for the Orphanex plug-in module. It loads the module and lets\n"
               "you use the plug-in's dialog from a script, interactively, or in bulk over scene files."};
  app.require_subcommand(1);
  // `/x` is a path everywhere (on Windows one on the current drive), never an option.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", "standin " + std::string(build.version) + " (Orphanex stand-in host)",
                       "Print the version and end");
  app.footer(HelpText("standin", ""));
  CommandLine line;
  line.arguments.assign(argv + 1, argv + argc);
  line.version = build.version;
  line.module = DefaultModule(build.moduleFile);
  const std::vector<CLI::App*> apps = AddSubCommands(app, commands, line);
  try {
    try {
      app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
      if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success))
        return app.exit(e);
      std::string name;
      for (const CLI::App* parsed : apps)
        if (parsed->parsed())
          name = " " + parsed->get_name();
      std::cerr << "standin" << name << ": " << ErrorText(Joined(e.what())) << " (see standin" << name
                << " --help)\n";
      return kBadArguments;
    }
    for (size_t i = 0; i < commands.size(); ++i)
      if (apps[i]->parsed())
        return ScenesNamed(commands[i], line) ? commands[i].run(line) : kBadArguments;
    return kBadArguments; // require_subcommand(1) leaves none unparsed
  } catch (const std::exception& e) {
    std::cerr << "standin: " << ErrorText(Joined(e.what())) << '\n';
    return kBadArguments;
  }
}

} // namespace standin::cli
