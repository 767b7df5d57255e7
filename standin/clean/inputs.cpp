#include "clean/inputs.h"

#include "core/atomic_file.h"
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>

namespace standin::clean {

namespace fs = std::filesystem;
using platform::FsPath;
using platform::Utf8Path;

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A report of ours (clean or census json) is no scene; its first bytes say so.
bool IsReport(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  char head[64] = {};
  in.read(head, sizeof head - 1);
  const std::string text(head, static_cast<size_t>(in.gcount()));
  const size_t at = text.find("\"format\"");
  return at != std::string::npos && text.find("\"standin-", at) != std::string::npos;
}

std::string ReadList(std::istream& in, bool nul, std::vector<std::string>& names) {
  std::string name;
  while (std::getline(in, name, nul ? '\0' : '\n')) {
    if (!nul && !name.empty() && name.back() == '\r')
      name.pop_back();
    if (!name.empty())
      names.push_back(name);
  }
  return in.bad() ? std::strerror(errno) : std::string();
}

} // namespace

bool GatherScenes(const InputRequest& request, std::vector<SceneInput>& scenes,
                  std::vector<SkippedInput>& skipped, std::string& error) {
  std::vector<std::string> named = request.named;
  if (!request.filesFrom.empty()) {
    std::vector<std::string> listed;
    if (request.filesFrom == "-") {
      error = ReadList(std::cin, request.nulSeparated, listed);
    } else {
      std::ifstream in(FsPath(request.filesFrom), std::ios::binary);
      if (!in) {
        error = "cannot read --files-from " + request.filesFrom + ": " + std::strerror(errno);
        return false;
      }
      error = ReadList(in, request.nulSeparated, listed);
    }
    if (!error.empty()) {
      error = "cannot read --files-from " + request.filesFrom + ": " + error;
      return false;
    }
    named.insert(named.end(), listed.begin(), listed.end());
  }
  auto excludedFolder = [&](const fs::path& folder) {
    for (const std::string& below : request.notBelow)
      if (!below.empty() && SameFile(Utf8Path(folder), below))
        return true;
    return false;
  };
  auto notAScene = [&](const std::string& path) {
    for (const std::string& file : request.notScenes)
      if (!file.empty() && SameFile(path, file))
        return true;
    return false;
  };

  std::map<platform::FileId, size_t> seen; // file -> its index in `scenes`
  // One name reached twice (`census dir dir/`, `a.json ./a.json`) is one
  // input, taken once without a word; only other names of the file are told.
  std::set<fs::path> names;
  auto add = [&](const std::string& path, bool found) {
    if (!names.insert(FsPath(path).lexically_normal()).second)
      return;
    platform::FileFacts facts;
    const bool there = platform::FactsOfPath(path, facts);
    if (there && found && (notAScene(path) || IsReport(path))) {
      skipped.push_back({path, "a report of an earlier run, not a scene"});
      return;
    }
    if (!request.includeBackups)
      if (const std::string of = BackupOf(path); !of.empty()) {
        // Its name says backup; who made it, the name cannot say.
        skipped.push_back({path, "its name makes it a backup of " + of +
                                     ", kept as it is (clean --in-place of " + of +
                                     " keeps the scene as it was as " + FreeBackupName(of) +
                                     "); --include-backups reads backups as scenes"});
        return;
      }
    if (there) {
      const auto [it, fresh] = seen.emplace(facts.id, scenes.size());
      if (!fresh) {
        scenes[it->second].alsoNamed.push_back(path);
        return;
      }
    }
    SceneInput input;
    input.path = path;
    input.size = there ? facts.size : 0;
    scenes.push_back(std::move(input));
  };

  for (const std::string& name : named) {
    std::error_code ec;
    if (!fs::is_directory(FsPath(name), ec)) {
      add(name, false);
      continue;
    }
    // A walk of our own, folder by folder, so that a folder that cannot be
    // listed is named and the others are still read.
    // Each scene's path joined with the system's separator, as a person
    // there types it, and sorted by its names alike on every system.
    std::vector<std::pair<std::string, std::string>> found; // (with '/', as it prints)
    std::vector<fs::path> folders = {FsPath(name)};
    while (!folders.empty()) {
      const fs::path folder = folders.back();
      folders.pop_back();
      fs::directory_iterator list(folder, ec);
      if (ec) {
        SceneInput input;
        input.path = Utf8Path(folder);
        input.error = "cannot read the folder: " + ec.message();
        scenes.push_back(std::move(input));
        ec.clear();
        continue;
      }
      for (const fs::directory_entry& entry : list) {
        const fs::path& path = entry.path();
        const std::string file = Utf8Path(path.filename());
        if (file.rfind('.', 0) == 0) // temporary files, work folders, hidden folders
          continue;
        std::error_code kind;
        if (entry.is_directory(kind)) {
          if (!entry.is_symlink(kind) && !excludedFolder(path))
            folders.push_back(path);
          continue;
        }
        if (EndsWith(file, ".json") && entry.is_regular_file(kind))
          found.emplace_back(platform::Utf8GenericPath(path), Utf8Path(path));
      }
    }
    std::sort(found.begin(), found.end());
    for (const auto& file : found)
      add(file.second, true);
  }
  return true;
}

} // namespace standin::clean
