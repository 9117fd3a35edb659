// SPDX-License-Identifier: MIT
// Tree shapes, runs of the program and the judgement of what a run left.
#include "reliability_support.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

// judge_run holds stdout to these texts byte for byte, so a change of wording in the program has
// to be made here too. A run with status 0 prints SCANNING, PACKING, the removal lines and DONE;
// NO_MEMORY counts only as the whole output of a status 1 run.
const char *const SCANNING = "\nscanning conference configuration...";
const char *const PACKING = "\npacking the fido configuration file...";
const char *const DONE = "\ndone.\n";
const char *const NO_MEMORY = "Unable to allocate memory\n";
const char *const COPY_NAME = "FIDO.$CG";
// Looked up in maps whose keys went through upper(), and also opened on disk as spelled here, so
// the names must stay in upper case.
const char *const INPUT_NAMES[] = {"KESTRAN.DAT", "CNAMES.@@@", "CNAMES.ADD"};

std::string upper(std::string text) {
    for (char &c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

bool starts_with(const std::string &text, const std::string &prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::string &text, const std::string &suffix) {
    // The size test comes first: with a longer suffix the subtraction would wrap and compare would
    // throw.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A final newline adds no empty line, and a last line without one is still returned: "a\nb" and
// "a\nb\n" both give a and b. judge_run therefore tests for the closing newline itself.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Which records the pack keeps: the first of each marked conference.
std::vector<size_t> kept_records(const SampleHost &host) {
    // A negative highest_conference means the last one listed: four conferences give highest 3 and
    // four marks. An empty list gives -1, so no marks.
    long highest = host.highest_conference >= 0 ? host.highest_conference
                                                : static_cast<long>(host.conferences.size()) - 1;
    size_t conferences = static_cast<size_t>(highest + 1);
    std::vector<bool> marked(conferences, false);
    for (size_t n = 0; n < conferences && n < host.conferences.size(); ++n) {
        // A negative add_records covers every listed conference; with 2, only conferences 0 and 1
        // can be marked. Numbers past the list but within highest_conference stay unmarked.
        long add = host.add_records >= 0 ? host.add_records : long(host.conferences.size());
        marked[n] = host.conferences[n].fido && !host.conferences[n].name.empty() &&
                    static_cast<long>(n) < add;
    }
    std::vector<size_t> kept;
    for (size_t i = 0; i < host.fido_records.size(); ++i) {
        uint16_t number = host.fido_records[i].number;
        if (number < conferences && marked[number]) {
            kept.push_back(i);
            // Clearing the mark makes a later record of the same conference a duplicate: numbers
            // 0, 1, 1 keep indices 0 and 1.
            marked[number] = false;
        }
    }
    return kept;
}

SampleHost base_sample(void) {
    return sample_host();
}

// Every regular file below root, by its path from there in upper case, with
// '/' between the names whatever the host's separator.
std::map<std::string, std::string> files_below(const std::string &root) {
    std::map<std::string, std::string> files;
    // With an error_code, a root that cannot be opened gives an empty map instead of an exception.
    std::error_code ignored;
    for (const auto &entry : fs::recursive_directory_iterator(root, ignored))
        if (entry.is_regular_file(ignored))
            files[upper(fs::path(entry.path().string().substr(root.size())).generic_string())] =
                read_file(entry.path().string());
    return files;
}

// What the drive holds now that it did not before, or lacks: the input
// files unchanged, present or missing; nothing new but the run's own files.
std::string tree_as_found_faults(const std::map<std::string, std::string> &inputs,
                                 const std::map<std::string, std::string> &before,
                                 const std::map<std::string, std::string> &now_in_dir,
                                 const std::map<std::string, std::string> &now_below) {
    // The inputs are compared with what the shape left, not with a full host: a CNAMES.ADD the
    // shape removed must still be missing after the run.
    std::string faults;
    for (const char *name : INPUT_NAMES) {
        bool was = inputs.count(name) != 0;
        bool is = now_in_dir.count(name) != 0;
        if (was && !is) faults += std::string(name) + " removed; ";
        if (!was && is) faults += std::string(name) + " created; ";
        if (was && is && inputs.at(name) != now_in_dir.at(name))
            faults += std::string(name) + " changed; ";
    }
    // FIDO.~CG is a --keep-previous run's: judge_clean_end asks whether the
    // run should have made it.
    static const std::set<std::string> own = {"/KST/TMP.CFG", "/KST/FIDO.$CG", "/KST/ENDKST",
                                              "/KST/FIDO.CFG", "/KST/FIDO.~CG"};
    for (const auto &[path, bytes] : now_below)
        if (!before.count(path) && !own.count(path)) faults += "unexpected file " + path + "; ";
    return faults;
}

} // namespace

// Unset, or any value but exactly "full", selects the bounded form.
bool full_reliability_run(void) {
    const char *mode = getenv("KSTPACK_RELIABILITY");
    return mode && std::string(mode) == "full";
}

TreeShape sample_shape(void) {
    return TreeShape{"sample", base_sample(), false, ""};
}

TreeShape all_fido_shape(void) {
    SampleHost host;
    host.conferences = {
        {"NETMAIL", true}, {"ECHO ONE", true}, {"INTERNATIONAL ECHO", true}, {"ECHO THREE", true}};
    // The last two records must go: the second one for conference 1 is a duplicate, and 7 has no
    // conference. expected_removals turns them into two "removed" lines, in file order.
    host.fido_records = {{0, "NETMAIL"},    {1, "ECHO ONE"}, {2, "INTERNATIONAL ECHO"},
                         {3, "ECHO THREE"}, {1, "ECHO ONE"}, {7, "GONE"}};
    host.fido_trailer = "AREAFIX\r\n";
    return TreeShape{"all-fido", host, false, ""};
}

TreeShape large_shape(void) {
    SampleHost host;
    for (int n = 0; n < 40; ++n)
        host.conferences.push_back({"CONFERENCE " + std::to_string(n), n % 3 != 1});
    // 7 and 50 share no factor, so i * 7 % 50 runs through 0 to 49 once in every 50 records, six
    // times in all. Numbers 40 to 49 have no conference and 13 of the 40 conferences are not Fido,
    // so at most 27 of the 300 records are kept, all among the first 50.
    for (int i = 0; i < 300; ++i)
        host.fido_records.push_back(
            {static_cast<uint16_t>(i * 7 % 50), "ECHO " + std::to_string(i)});
    host.fido_trailer = std::string(5000, '\x5A');
    return TreeShape{"large", host, false, ""};
}

// Works on its own copy and extends the name, so it can be combined with through_tmp_cfg and a
// failure still tells which variant ran.
TreeShape keeping_previous(TreeShape shape) {
    shape.name += "-keep-previous";
    shape.keep_previous = true;
    return shape;
}

// The flag acts only through run_kstpack_on, which points drive D at the host's directory; a
// direct run_kstpack_at does not see it.
TreeShape through_tmp_cfg(TreeShape shape) {
    shape.name += "-via-tmp-cfg";
    shape.through_tmp_cfg = true;
    return shape;
}

TreeShape recovery_shape(void) {
    TreeShape shape{"recovery", base_sample(), true, ""};
    return shape;
}

TreeShape stale_copy_shape(void) {
    return TreeShape{"stale-copy", base_sample(), false, "an unfinished copy"};
}

TreeShape cut_add_shape(void) {
    TreeShape shape{"cut-add", base_sample(), false, ""};
    shape.damage = [](const std::string &dir) { fs::resize_file(dir + "/CNAMES.ADD", 512); };
    // A clean_status other than 0 also makes the constructor take the original bytes as the packed
    // ones, so judge_clean_end then demands an unchanged Fido file.
    shape.clean_status = 1;
    return shape;
}

TreeShape missing_add_shape(void) {
    TreeShape shape{"missing-add", base_sample(), false, ""};
    shape.damage = [](const std::string &dir) { fs::remove(dir + "/CNAMES.ADD"); };
    // judge_run accepts 99 only with empty stdout, a message on stderr and the Fido file
    // untouched.
    shape.clean_status = 99;
    return shape;
}

std::string expected_packed(const SampleHost &host) {
    std::vector<SampleFidoRecord> records;
    for (size_t i : kept_records(host))
        records.push_back(host.fido_records[i]);
    // The count is that of the kept records, while the leading word and the trailer are carried
    // over from the host.
    return fido_file_bytes(host.fido_leading_word, static_cast<uint16_t>(records.size()), records,
                           host.fido_trailer);
}

std::string expected_removals(const SampleHost &host) {
    std::vector<size_t> kept = kept_records(host);
    std::string lines;
    for (size_t i = 0; i < host.fido_records.size(); ++i) {
        if (std::find(kept.begin(), kept.end(), i) != kept.end()) continue;
        char line[300];
        // The number is printed as a signed 16-bit value, so 65535 shows as -1. snprintf cuts a
        // line that would not fit the buffer.
        snprintf(line, sizeof line, "\nremoved %5d %s...",
                 static_cast<int16_t>(host.fido_records[i].number),
                 host.fido_records[i].name.c_str());
        lines += line;
    }
    return lines;
}

// root_ may be taken from tree_, so tree_ has to be initialised before it. The body's order
// matters too: the host is written, then damaged, then its Fido file moved or a stale copy added,
// and only then is the state recorded that the judges compare with.
ShapedTree::ShapedTree(const TreeShape &shape, const std::string &drive_root)
    : shape_(shape), root_(drive_root.empty() ? tree_.at("C") : drive_root) {
    write_sample_host(root_, shape.host);
    original_fido_ = fido_file_bytes(shape.host);
    packed_ = shape.clean_status == 0 ? expected_packed(shape.host) : original_fido_;
    if (shape.damage) shape.damage(dir());
    std::string kst = dir() + "/";
    if (shape.fido_in_copy) {
        fs::rename(kst + SAMPLE_FIDO_FILE, kst + COPY_NAME);
    } else if (!shape.stale_copy.empty()) {
        write_file(kst + COPY_NAME, shape.stale_copy);
    }
    // An input that is missing gets no entry, which is how a run that creates it is later found
    // out.
    for (const char *name : INPUT_NAMES)
        if (fs::exists(kst + name)) inputs_[name] = read_file(kst + name);
    files_ = files_below(root_);
}

// Read afresh from the disk at each call, so a judge must run before the next run changes the
// directory.
std::map<std::string, std::string> ShapedTree::entries() const {
    std::map<std::string, std::string> found;
    std::error_code ignored;
    for (const auto &entry : fs::directory_iterator(dir(), ignored))
        found[upper(entry.path().filename().string())] = read_file(entry.path().string());
    return found;
}

RunResult run_kstpack_at(const std::string &dir, const std::string &drive_root,
                         const std::map<std::string, std::string> &env,
                         const std::vector<std::string> &wrapper,
                         const std::vector<std::string> &args) {
    std::map<std::string, std::string> settings = env;
    settings["KSTPACK_DRIVE_C"] = drive_root;
    std::vector<std::string> unset;
    // Names the caller did not set are removed from the child's environment, so a failure point or
    // heap size set for the test process cannot leak into the run.
    for (const char *name :
         {"KSTPACK_FAIL", "KSTPACK_FAIL_LOG", "KSTPACK_NEAR_HEAP", "KSTPACK_FAR_HEAP"})
        if (!env.count(name)) unset.push_back(name);
    RunOptions options{dir, settings, unset};
    if (wrapper.empty()) return run_program(KSTPACK_BINARY, args, options);
    // The wrapper's first element is the program to start; its other arguments come before the
    // binary and the binary's own after it, as in strace -f KSTPACK_BINARY -n.
    std::vector<std::string> all(wrapper.begin() + 1, wrapper.end());
    all.push_back(KSTPACK_BINARY);
    all.insert(all.end(), args.begin(), args.end());
    return run_program(wrapper.front(), all, options);
}

RunResult run_kstpack_on(const ShapedTree &tree, const std::map<std::string, std::string> &env,
                         const std::vector<std::string> &wrapper) {
    std::map<std::string, std::string> settings = env;
    if (tree.shape().through_tmp_cfg) settings["KSTPACK_DRIVE_D"] = tree.dir();
    std::vector<std::string> args;
    if (tree.shape().keep_previous) args.push_back("--keep-previous");
    return run_kstpack_at(tree.dir(), tree.root(), settings, wrapper, args);
}

// Collects every fault rather than stopping at the first; an empty string means the run is
// accepted. What is allowed depends on the exit status, and cleanup_may_fail only excuses a
// leftover copy at status 1.
std::string judge_run(const ShapedTree &tree, const RunResult &run, bool cleanup_may_fail) {
    std::string faults;
    auto fault = [&](const std::string &what) { faults += what + "; "; };
    std::map<std::string, std::string> now = tree.entries();
    const TreeShape &shape = tree.shape();
    const std::string &original = tree.original_fido();
    const std::string &packed = tree.packed_fido();

    faults += tree_as_found_faults(tree.inputs_, tree.files_, now, files_below(tree.root()));

    bool fido_there = now.count("FIDO.CFG") != 0;
    bool copy_there = now.count(COPY_NAME) != 0;
    // Guarded because operator[] on the map would insert a missing name, and later count() calls
    // would then find it.
    const std::string fido = fido_there ? now["FIDO.CFG"] : "";
    const std::string copy = copy_there ? now[COPY_NAME] : "";
    if (fido_there && fido != original && fido != packed)
        fault("the Fido file is neither original nor packed: " + printable(fido));
    // Before the run the Fido data lies in the Fido file, or in the copy.
    bool untouched = shape.fido_in_copy
                         ? (!fido_there && copy == original)
                         : (fido == original &&
                            (shape.stale_copy.empty() ? !copy_there : copy == shape.stale_copy));
    std::vector<std::string> err_lines = lines_of(run.err);

    switch (run.status) {
    case 0: {
        if (fido != packed) fault("status 0 without the packed Fido file");
        if (copy_there) fault("status 0 with FIDO.$CG left");
        std::string out = std::string(SCANNING) + PACKING + expected_removals(shape.host) + DONE;
        if (run.out != out) fault("stdout " + printable(run.out));
        // Success must be silent on stderr, except for the recovery message when the Fido data
        // started out in the copy.
        for (const std::string &line : err_lines)
            if (!(shape.fido_in_copy && starts_with(line, "kstpack: recovered ")))
                fault("stderr on success: " + printable(line));
        break;
    }
    case 1: {
        // Warnings and recovery messages do not explain a status 1; at least one other line must.
        bool report = false;
        for (const std::string &line : err_lines) {
            if (!starts_with(line, "kstpack: ")) fault("stderr line " + printable(line));
            if (!starts_with(line, "kstpack: warning") && !starts_with(line, "kstpack: recovered"))
                report = true;
        }
        if (!report || !ends_with(run.err, "\n")) fault("status 1 without its stderr line");
        // Only the start and the end are compared; the removal lines between them are not checked
        // at status 1.
        if (run.out != NO_MEMORY &&
            !(starts_with(run.out, std::string(SCANNING) + PACKING) && ends_with(run.out, DONE)))
            fault("stdout " + printable(run.out));
        if (fido_there) {
            if (fido != original) fault("status 1 although the Fido file was replaced");
            // A copy may remain if cleanup was allowed to fail, if it is the stale one as found,
            // or if it still holds the original data of a recovery.
            if (copy_there && !cleanup_may_fail && copy != shape.stale_copy &&
                !(shape.fido_in_copy && copy == original))
                fault("status 1 with a FIDO.$CG of " + printable(copy));
        } else if (!(shape.fido_in_copy && copy == original)) {
            // Missing only between the delete and the rename, with the whole
            // packed copy beside it, and said so.
            if (copy != packed) fault("Fido file missing without the packed copy beside it");
            if (run.err.find("FIDO.$CG") == std::string::npos)
                fault("Fido file missing and stderr silent on FIDO.$CG");
        }
        break;
    }
    case 99:
        if (!run.out.empty()) fault("fatal exit after output " + printable(run.out));
        if (run.err.empty()) fault("fatal exit without its message");
        if (!untouched) fault("fatal exit after the Fido file was touched");
        if (now.count("TMP.CFG")) fault("fatal exit with tmp.cfg made");
        break;
    default:
        // This includes a run killed by a signal, such as 128 + 9 for SIGKILL.
        fault("exit status " + std::to_string(run.status));
        break;
    }
    // --keep-previous: FIDO.~CG is the Fido file as it was, made only by a
    // run that took the Fido file away; no run loses both.
    bool previous = now.count("FIDO.~CG") != 0;
    if (previous && now["FIDO.~CG"] != original && !shape.fido_in_copy)
        fault("FIDO.~CG is not the original Fido file: " + printable(now["FIDO.~CG"]));
    if (previous && !shape.keep_previous) fault("FIDO.~CG made without --keep-previous");
    // When packing changes nothing, original and packed are the same bytes and a replaced file
    // cannot be told from an untouched one, so nothing is demanded.
    if (shape.keep_previous && !shape.fido_in_copy && original != packed) {
        if (fido_there && fido == original && previous) fault("FIDO.~CG beside the untouched file");
        if ((!fido_there || (fido == packed && run.status == 0)) && !previous)
            fault("the Fido file went without FIDO.~CG");
    }
    // Added only to an existing fault, since callers read an empty result as success.
    if (!faults.empty()) faults += "stderr: " + printable(run.err);
    return faults;
}

// Looks only at the files, not at status or output, and is stricter than judge_run: the Fido file
// must be in its final form and neither the copy nor TMP.CFG may remain.
std::string judge_clean_end(const ShapedTree &tree) {
    std::map<std::string, std::string> now = tree.entries();
    std::string faults =
        tree_as_found_faults(tree.inputs_, tree.files_, now, files_below(tree.root()));
    if (now.count("FIDO.CFG") == 0)
        faults += "no Fido file; ";
    else if (now["FIDO.CFG"] != tree.packed_fido())
        faults += "Fido file not packed: " + printable(now["FIDO.CFG"]) + "; ";
    if (now.count("TMP.CFG")) faults += "tmp.cfg left; ";
    if (now.count(COPY_NAME)) faults += "FIDO.$CG left; ";
    // With --keep-previous the file as it was before the pack that changed
    // it, the night's undo; without, none.
    bool previous = now.count("FIDO.~CG") != 0;
    bool changed = tree.original_fido() != tree.packed_fido();
    if (tree.shape().keep_previous && changed && !tree.shape().fido_in_copy &&
        tree.shape().clean_status == 0 && (!previous || now["FIDO.~CG"] != tree.original_fido()))
        faults += "the previous file is not the original; ";
    if (!tree.shape().keep_previous && previous) faults += "FIDO.~CG made without the option; ";
    return faults;
}

std::string judge_with_rerun(const ShapedTree &tree, const RunResult &run, bool cleanup_may_fail) {
    std::string faults = judge_run(tree, run, cleanup_may_fail);
    // A finished run that left no TMP.CFG needs no second one.
    if (run.status == 0 && tree.entries().count("TMP.CFG") == 0) return faults;
    // Runs without the first run's environment, so an injected failure or a small heap is gone and
    // the shape's clean_status must be reached.
    RunResult again = run_kstpack_on(tree);
    std::string after;
    if (again.status != tree.shape().clean_status)
        after += "status " + std::to_string(again.status) + "; ";
    after += judge_clean_end(tree);
    if (!after.empty()) faults += "second run: " + after + "stderr: " + printable(again.err);
    return faults;
}

size_t parallel_jobs(void) {
    // hardware_concurrency may return 0, hence the floor of 1. One core gives 4 jobs, 6 give 12,
    // and 32 are held to 16.
    size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<size_t>(cores * 2, 4, 16);
}

// Results stand in index order whatever the scheduling. The work runs on several threads at once,
// so it must not share unguarded state.
std::vector<std::string> run_parallel(size_t count,
                                      const std::function<std::string(size_t)> &work) {
    std::vector<std::string> results(count);
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    size_t jobs = std::min(parallel_jobs(), count);
    for (size_t w = 0; w < jobs; ++w) {
        workers.emplace_back([&] {
            // Each index is handed out once by the atomic counter and each worker writes only that
            // slot, so the vector needs no lock.
            for (size_t i = next++; i < count; i = next++) {
                try {
                    results[i] = work(i);
                } catch (const std::exception &e) {
                    // An exception leaving a thread would end the whole test program; here it
                    // becomes that item's outcome.
                    results[i] = std::string("exception: ") + e.what();
                }
            }
        });
    }
    // The workers hold references to locals of this function, so all must end before it returns.
    for (std::thread &t : workers)
        t.join();
    return results;
}

// The tag is there even when the fault is empty, so an outcome is never an empty string.
std::string tagged_outcome(char tag, const std::string &fault) {
    return std::string(1, tag).append(fault);
}

// The limit counts input bytes, not printed characters, and the full size is always given:
// "abcdef" with limit 3 gives "abc..." (6 bytes).
std::string printable(const std::string &bytes, size_t limit) {
    std::string out = "\"";
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        // As a signed char, byte E9 would be widened to FFFFFFE9 and no longer fit hex.
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n')
            out += "\\n";
        else if (c >= 32 && c < 127)
            out += static_cast<char>(c);
        else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    if (bytes.size() > limit) out += "...";
    return out + "\" (" + std::to_string(bytes.size()) + " bytes)";
}
