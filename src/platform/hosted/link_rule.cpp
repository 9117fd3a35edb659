// SPDX-License-Identifier: MIT
// Which links among a path's directories a walk follows, for both hosted
// builds: each host finds the facts (dos_path.cpp), the rule is here once.
//
// The run often has more rights than the accounts that can write the host's
// tree (root, from cron): a link one of them put among the directories of
// a path in KESTRAN.DAT would have the run read, write and delete, with its
// own rights, files that account could never touch. A link that stays
// inside the drive's real directory reaches nothing a plain directory could
// not. One that leads out is followed only when the link and the directory
// holding it both belong to the run's own account or the system's: then
// no other account made it, renamed it into place or could swap it, the
// choice the kernel's protected symbolic links and logrotate's refusal of
// directories others may write make as well. The drive directories as
// given (--drive, --dosbox-conf, KSTPACK_DRIVE_X) are the sysop's and are
// not walked.
#include "platform/dos_file.h"
#include "platform/hosted/hosted.h"

uint16_t hosted_link_answer(const LinkFacts *facts) {
    if (!facts->leads_out || (facts->link_trusted && facts->holder_trusted)) return 0;
    hosted_note_refusal(DOS_REFUSAL_FOREIGN_LINK);
    return DOSERR_ACCESS_DENIED;
}
