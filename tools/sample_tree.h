// SPDX-License-Identifier: MIT
// Builds the files of a KESTRAN host byte by byte: KESTRAN.DAT (323 lines),
// CNAMES.@@@, CNAMES.ADD and the Fido conference configuration file, under
// one directory of a drive mapped onto a Linux directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The host's directory on drive C:, and the DOS paths KESTRAN.DAT names.
inline const char *const SAMPLE_HOST_DIR = "KST";
inline const char *const SAMPLE_CONF_PATH = "C:\\KST\\CNAMES";
inline const char *const SAMPLE_FIDO_PATH = "C:\\KST\\FIDO.CFG";
inline const char *const SAMPLE_FIDO_FILE = "FIDO.CFG";

struct SampleConference {
    std::string name;  // at most 60 characters
    bool fido = false; // net flag set and net type 5
};

struct SampleFidoRecord {
    uint16_t number = 0;
    std::string name; // at most 240 characters; 241 leaves no zero byte
};

struct SampleHost {
    std::vector<SampleConference> conferences;
    long add_records = -1;          // records in CNAMES.ADD; -1: one per conference
    long highest_conference = -1;   // line 108; -1: the last conference's number
    bool fido_enabled = true;       // line 245
    bool cache_conferences = false; // line 163
    bool write_fido_file = true;
    uint16_t fido_leading_word = 0x0A17;
    std::vector<SampleFidoRecord> fido_records;
    long fido_count = -1;     // the record count field; -1: fido_records.size()
    std::string fido_trailer; // bytes after the records
};

// The sample the README runs: conferences to keep and to drop.
SampleHost sample_host(void);

std::string kestran_dat_bytes(const SampleHost &host);
std::string cnames_main_bytes(const SampleHost &host);
std::string cnames_add_bytes(const SampleHost &host);
// One 243-byte record: number, name, zero, then a pattern of the host's own
// bytes that depends on the number, so that a record is carried whole.
std::string fido_record_bytes(const SampleFidoRecord &record);
// A whole Fido file: leading word, count, records, trailing bytes.
std::string fido_file_bytes(uint16_t leading_word, uint16_t count,
                            const std::vector<SampleFidoRecord> &records,
                            const std::string &trailer);
std::string fido_file_bytes(const SampleHost &host);

// Writes the host's files into <drive_root>/KST (made as needed), the Fido
// file only when write_fido_file is set.
void write_sample_host(const std::string &drive_root, const SampleHost &host);
