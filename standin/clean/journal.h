// The journal of a batch with --report (REPORT.json.journal, format
// standin-clean-journal/1): JSON lines, each written whole and through to the
// disk before the batch goes on, so that whatever ends the batch, what is on
// disk names every scene that was rewritten. The first line says the batch;
// then per file "replacing" before it is replaced, "replaced" after, and per
// scene "done" in order. `standin restore` reads it (and the report).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace standin::clean {

inline constexpr const char* kReportFormat = "standin-clean/1";
inline constexpr const char* kJournalFormat = "standin-clean-journal/1";

// The journal beside `report`.
std::string JournalOf(const std::string& report);

// What the journal's first line records of the batch.
struct JournalHeader {
  std::string report, version, started, ranIn;
  std::vector<std::string> arguments, folders;
};

// What a worker is about to do to a scene: its "replacing" record, also kept
// in the work folder for a worker that dies after its save.
struct Intent {
  std::string file, written, backup, checksumBefore, checksumAfter;
};
nlohmann::ordered_json IntentRecord(const Intent& intent);

// The open journal; closed with this. Records are appended whole, whichever
// process appends them, each written through to the disk.
class Journal {
public:
  Journal() = default;
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Makes the journal (never over one that is there) and writes its first
  // line. False with errno; nothing is left behind then.
  bool Create(const std::string& path, const JournalHeader& header);
  bool Open() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }
  // One record. False with errno.
  bool Record(const nlohmann::ordered_json& record) const;
  // A scene's "done" record; the first that cannot be added is kept
  // (Failure(): its errno), as the report then says.
  void Done(const std::string& file, const char* result, const std::string& written,
            const std::string& backup);
  int Failure() const { return failure_; }
  // The report says all the journal said: it goes.
  void Remove();

private:
  int fd_ = -1;
  std::string path_;
  int failure_ = 0;
};

// A file written whole (through to the disk with `sync`). False with errno.
bool WriteWholeFile(const std::string& path, std::string_view bytes, bool sync);

} // namespace standin::clean
