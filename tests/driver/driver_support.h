// SPDX-License-Identifier: MIT
// Sample host trees in a temporary directory and runs of the real program on
// them, with drive C: mapped onto the tree and the host's directory current.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sample_tree.h"
#include "support/held_child.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

// A host tree: the drive root is the TempTree, the host lives in KST.
struct HostTree {
    TempTree tree;
    explicit HostTree(const SampleHost &host) { write_sample_host(tree.path(), host); }
    std::string dir() const { return tree.at(SAMPLE_HOST_DIR); }
    // The entry of the host's directory whose name matches name without
    // regard to case, as DOS matches names (the program creates upper case).
    std::string path(const std::string &name) const;
    std::string read(const std::string &name) const { return read_file(path(name)); }
    bool exists(const std::string &name) const;
};

// The host's directory as drive D: too, for a run: tmp.cfg is then on another
// drive than the Fido file, and the pack goes through it and the copy into
// place, where otherwise it writes the copy beside the Fido file at once.
std::map<std::string, std::string> from_other_drive(const HostTree &host,
                                                    std::map<std::string, std::string> env = {});

// Runs kstpack in the host's directory with extra environment settings.
RunResult run_kstpack(const HostTree &host, const std::map<std::string, std::string> &env = {});
// The same with arguments.
RunResult run_kstpack(const HostTree &host, const std::vector<std::string> &args,
                      const std::map<std::string, std::string> &env = {});

// What the program's message on a read-only file says makes it writable:
// the host's own command.
std::string read_only_hint(const std::string &dos_name);
// The warning of a run of the sample host without its Fido file.
inline const char *const NO_FIDO_FILE_WARNING =
    "kstpack: warning: no Fido file at C:\\KST\\FIDO.CFG (line 246 of KESTRAN.DAT), so nothing "
    "was packed; check the path and the drive it lies on\n";

// A dry run's stderr without the line it ends with ("kstpack: dry run:
// nothing was changed on the disk", and " but the log" with --log), which
// it must end with unless it ended in a fatal exit or a bad command line:
// the rest is the real run's.
std::string dry_run_err_as_real(const RunResult &dry);

// What every line on a drive nothing maps says of it, in brackets after
// "invalid drive X:".
std::string unmapped_hint(char drive);

// The removal line of a record, as the program writes it.
std::string removed(int number, const std::string &name);
// Standard output of a complete run with the given removal lines.
std::string run_output(const std::vector<std::string> &removals = {});
// What a pack of sample_host() drops, as its removal lines in order, and
// the indexes of the records it keeps.
const std::vector<std::string> &sample_removals();
const std::vector<size_t> &sample_kept();
// The packed Fido file: the host's file with only the kept records.
std::string packed_fido(const SampleHost &host, const std::vector<size_t> &kept);

// In this process, on the host whose directory is current: KESTRAN.DAT
// read and the conference store opened as the program does before its pack,
// the store closed when the object goes. pack() is the program's pack on it,
// with the host's settings, so that a test can arm a failure for the pack's
// own calls in between.
class HostStore {
  public:
    HostStore();
    ~HostStore();
    HostStore(const HostStore &) = delete;
    HostStore &operator=(const HostStore &) = delete;
    int16_t pack();
};

// Another process holding a DOS path open in a DOS mode until destroyed.
class HeldFile {
  public:
    HeldFile(const HostTree &host, const std::string &dos_path, unsigned mode);
    ~HeldFile();
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;
    bool held() const { return answer_ == "held\n"; }
    const std::string &answer() const { return answer_; }

  private:
    std::unique_ptr<HeldChild> child_;
    std::string answer_;
};
