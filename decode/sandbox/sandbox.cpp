// Confinement by libseccomp filters, no_new_privs, Landlock and resource limits. The filters
// end the whole process on any call outside them (SIGSYS): a decoder never makes such a call by
// itself, so one that does has been taken over, and its picture is lost either way.
#include "decode/sandbox/sandbox.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/prctl.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>

#include "decode/unique_fd.h"

namespace decode {
namespace {

// A worker's address space: the largest bitmap (256 MiB), libjpeg's working memory (256 MiB), a
// decoded image at the pixel budget (192 MiB), the libraries and thread stacks, with room.
constexpr rlim_t kWorkerAddressSpace = rlim_t{1536} << 20;

// Processor time a worker may take in all, seconds: a backstop under the program's own
// per-picture bound, for a worker that spins while the program is not waiting for it. A worker
// lives for one picture set, a test program's for many pictures.
constexpr rlim_t kWorkerCpuSeconds = kSanitizedBuild ? 2400 : 600;

// The folders a worker with kReadFonts may read below: the fonts and font configuration that
// librsvg (through fontconfig) and libwmf draw text with. Nothing else is readable, the user's
// files included.
constexpr const char* kFontFolders[] = {
    "/usr/share/fonts",      "/usr/local/share/fonts",     "/usr/share/fontconfig", "/etc/fonts",
    "/var/cache/fontconfig", "/var/lib/ghostscript/fonts", "/etc/libwmf.fontmap",
};

// The folders the EMF converter may read below: the font files themselves. libemf2svg opens a
// font (found through fontconfig, whose configuration and caches the converter loads before it
// is confined) only for text stored as glyph indices, to map them back to characters.
constexpr const char* kFontFileFolders[] = {"/usr/share/fonts", "/usr/local/share/fonts"};

// A conversion's address space: libemf2svg builds the whole SVG in memory by repeated
// reallocation (up to 256 MiB is passed on), so twice that, the file and the library, with room.
constexpr rlim_t kConversionAddressSpace = rlim_t{1024} << 20;

// Processor time the converter may take in all, seconds; each conversion runs in a child of its
// own with a far smaller bound, so this only stops a server that spins.
constexpr rlim_t kConverterCpuSeconds = kSanitizedBuild ? 2400 : 600;

// Descriptors the converter may hold: its standard three, the program's socket, and per request
// the file, the socket pair to its child and the child's answer.
constexpr rlim_t kConverterDescriptors = 32;

// Landlock's interface, declared here because the system headers may predate the parts used.
constexpr std::uint64_t kFsReadFile = 1ULL << 2;
constexpr std::uint64_t kFsReadDir = 1ULL << 3;
constexpr std::uint64_t kFsRefer = 1ULL << 13;                 // ABI 2
constexpr std::uint64_t kFsTruncate = 1ULL << 14;              // ABI 3
constexpr std::uint64_t kFsIoctlDev = 1ULL << 15;              // ABI 5
constexpr std::uint64_t kNetBindTcp = 1ULL << 0;               // ABI 4
constexpr std::uint64_t kNetConnectTcp = 1ULL << 1;            // ABI 4
constexpr std::uint64_t kScopeAbstractUnixSocket = 1ULL << 0;  // ABI 6
constexpr std::uint64_t kScopeSignal = 1ULL << 1;              // ABI 6
constexpr unsigned kCreateRulesetVersion = 1U << 0;
constexpr int kRulePathBeneath = 1;

struct LandlockRulesetAttr {
    std::uint64_t handledAccessFs;   // filesystem rights the ruleset governs
    std::uint64_t handledAccessNet;  // network rights it governs (ABI 4)
    std::uint64_t scoped;            // IPC it confines to the domain (ABI 6)
};

struct __attribute__((packed)) LandlockPathBeneathAttr {
    std::uint64_t allowedAccess;  // rights granted below the folder
    std::int32_t parentFd;        // the folder, opened with O_PATH
};

long LandlockAbi() {
    return syscall(SYS_landlock_create_ruleset, nullptr, 0, kCreateRulesetVersion);
}

// Every filesystem right up to ABI 5, of which the kernel knows abi's.
std::uint64_t HandledFsRights(long abi) {
    std::uint64_t rights = (1ULL << 13) - 1;  // ABI 1: execute … make_sym
    if (abi >= 2)
        rights |= kFsRefer;
    if (abi >= 3)
        rights |= kFsTruncate;
    if (abi >= 5)
        rights |= kFsIoctlDev;
    return rights;
}

// Reads below the count folders only (and, in the sanitizers' builds, /proc, where they read
// the memory map for their reports); no TCP, and no signals or abstract sockets to processes
// outside. False when the kernel has no Landlock.
bool RestrictFilesystem(const char* const* folders, std::size_t count) {
    const long abi = LandlockAbi();
    if (abi < 1) {
        return false;
    }
    LandlockRulesetAttr attr{};
    attr.handledAccessFs = HandledFsRights(abi);
    std::size_t attrBytes = sizeof attr.handledAccessFs;
    if (abi >= 4) {
        attr.handledAccessNet = kNetBindTcp | kNetConnectTcp;
        attrBytes = offsetof(LandlockRulesetAttr, scoped);
    }
    if (abi >= 6) {
        attr.scoped = kScopeAbstractUnixSocket | kScopeSignal;
        attrBytes = sizeof attr;
    }
    const int ruleset = static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, attrBytes, 0));
    if (ruleset < 0) {
        return false;
    }
    const auto allowRead = [ruleset](const char* path) {
        const int folder = open(path, O_PATH | O_CLOEXEC);
        if (folder < 0) {
            return;  // not on this system
        }
        LandlockPathBeneathAttr rule{};
        rule.allowedAccess = kFsReadFile | kFsReadDir;
        rule.parentFd = folder;
        if (syscall(SYS_landlock_add_rule, ruleset, kRulePathBeneath, &rule, 0) != 0) {
            // A plain file takes only the rights that apply to files.
            rule.allowedAccess = kFsReadFile;
            syscall(SYS_landlock_add_rule, ruleset, kRulePathBeneath, &rule, 0);
        }
        close(folder);
    };
    for (std::size_t i = 0; i < count; ++i) {
        allowRead(folders[i]);
    }
    if (kSanitizedBuild) {
        allowRead("/proc");
    }
    const bool restricted = syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    close(ruleset);
    return restricted;
}

// Drops every capability, for when the program runs as root: the filters and Landlock then
// bound what a worker reaches, not root's rights.
void DropCapabilities() {
    for (int capability = 0; capability <= CAP_LAST_CAP; ++capability) {
        prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    syscall(SYS_capset, &header, data);
}

struct FilterRelease {
    void operator()(void* filter) const { seccomp_release(static_cast<scmp_filter_ctx>(filter)); }
};
using Filter = std::unique_ptr<void, FilterRelease>;

bool Allow(scmp_filter_ctx filter, int call) {
    return seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
}

bool AllowAll(scmp_filter_ctx filter, std::initializer_list<int> calls) {
    for (const int call : calls) {
        if (!Allow(filter, call)) {
            return false;
        }
    }
    return true;
}

// What decoding needs, in the spawner and every worker.
bool AddDecodingRules(scmp_filter_ctx filter, bool fileReads) {
    const bool plain =
        AllowAll(filter, {
                             // Memory: mmap and mprotect only without PROT_EXEC, below.
                             SCMP_SYS(brk),
                             SCMP_SYS(munmap),
                             SCMP_SYS(mremap),
                             SCMP_SYS(madvise),
                             // The socket to the program and the memory files it hands over.
                             SCMP_SYS(read),
                             SCMP_SYS(readv),
                             SCMP_SYS(pread64),
                             SCMP_SYS(write),
                             SCMP_SYS(writev),
                             SCMP_SYS(recvmsg),
                             SCMP_SYS(recvfrom),
                             SCMP_SYS(sendmsg),
                             SCMP_SYS(sendto),
                             SCMP_SYS(close),
                             SCMP_SYS(fstat),
                             SCMP_SYS(newfstatat),
                             SCMP_SYS(statx),
                             SCMP_SYS(lseek),
                             SCMP_SYS(fcntl),
                             SCMP_SYS(getdents64),
                             SCMP_SYS(readlink),
                             SCMP_SYS(readlinkat),
                             SCMP_SYS(access),
                             SCMP_SYS(faccessat),
                             SCMP_SYS(faccessat2),
                             SCMP_SYS(poll),
                             SCMP_SYS(ppoll),
                             SCMP_SYS(eventfd2),
                             // Threads (librsvg draws with a few; libde265 decodes each HEIC
                             // picture on one of its own, which it always starts), their locks,
                             // signals and clocks.
                             SCMP_SYS(futex),
                             SCMP_SYS(set_robust_list),
                             SCMP_SYS(rseq),
                             SCMP_SYS(sched_yield),
                             SCMP_SYS(sched_getaffinity),
                             SCMP_SYS(getrandom),
                             SCMP_SYS(clock_gettime),
                             SCMP_SYS(clock_getres),
                             SCMP_SYS(clock_nanosleep),
                             SCMP_SYS(nanosleep),
                             SCMP_SYS(gettimeofday),
                             SCMP_SYS(getpid),
                             SCMP_SYS(gettid),
                             SCMP_SYS(getuid),
                             SCMP_SYS(geteuid),
                             SCMP_SYS(getgid),
                             SCMP_SYS(getegid),
                             SCMP_SYS(uname),
                             SCMP_SYS(getrusage),
                             SCMP_SYS(rt_sigreturn),
                             SCMP_SYS(rt_sigprocmask),
                             SCMP_SYS(sigaltstack),
                             SCMP_SYS(exit),
                             SCMP_SYS(exit_group),
                             SCMP_SYS(restart_syscall),
                             SCMP_SYS(membarrier),
                             // Memory figures, which glibc's sort asks for.
                             SCMP_SYS(sysinfo),
                         });
    const scmp_datum_t exec = PROT_EXEC;
    const scmp_datum_t writeAccess = O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND | O_TMPFILE;
    const scmp_datum_t thread = CLONE_THREAD;
    return plain &&
           seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mmap), 1,
                            SCMP_A2(SCMP_CMP_MASKED_EQ, exec, 0)) == 0 &&
           seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mprotect), 1,
                            SCMP_A2(SCMP_CMP_MASKED_EQ, exec, 0)) == 0 &&
           // Threads, never processes; clone3 hides its flags from the filter, so glibc is
           // told it does not exist and falls back to clone.
           seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
                            SCMP_A0(SCMP_CMP_MASKED_EQ, thread, thread)) == 0 &&
           seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0 &&
           // Its own limits read, never set: the sanitizers read theirs.
           seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 2, SCMP_A0(SCMP_CMP_EQ, 0),
                            SCMP_A2(SCMP_CMP_EQ, 0)) == 0 &&
           // Thread names, which glib and librsvg set.
           seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prctl), 1,
                            SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME)) == 0 &&
           // Files for reading only (Landlock keeps them to the fonts); none at all where
           // there is no Landlock to say which.
           (fileReads
                ? seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(openat), 1,
                                   SCMP_A2(SCMP_CMP_MASKED_EQ, writeAccess, 0)) == 0
                : seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(openat), 0) == 0) &&
           seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(open), 0) == 0;
}

// Forking workers, in the spawner only.
bool AddSpawningRules(scmp_filter_ctx filter) {
    const scmp_datum_t thread = CLONE_THREAD;
    return AllowAll(filter, {SCMP_SYS(wait4), SCMP_SYS(waitid), SCMP_SYS(pidfd_open),
                             SCMP_SYS(close_range), SCMP_SYS(dup2), SCMP_SYS(dup3),
                             SCMP_SYS(seccomp), SCMP_SYS(set_tid_address)}) &&
           seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
                            SCMP_A0(SCMP_CMP_MASKED_EQ, thread, 0)) == 0 &&
           seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(socketpair), 1,
                            SCMP_A0(SCMP_CMP_EQ, AF_UNIX)) == 0 &&
           seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prctl), 1,
                            SCMP_A0(SCMP_CMP_EQ, PR_SET_NO_NEW_PRIVS)) == 0 &&
           seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prctl), 1,
                            SCMP_A0(SCMP_CMP_EQ, PR_SET_DUMPABLE)) == 0 &&
           seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prctl), 1,
                            SCMP_A0(SCMP_CMP_EQ, PR_SET_PDEATHSIG)) == 0 &&
           // A new worker's limits, set before its own filter takes this away.
           seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 1,
                            SCMP_A0(SCMP_CMP_EQ, 0)) == 0;
}

// Signals to its own threads only (abort and raise send them): where the kernel's Landlock is
// too old to keep signals inside the workers, a worker must not reach the user's other
// processes with them. Workers stack their filter on the spawner's, so the worker's own pid is
// the one that counts for them.
bool AddSignalRule(scmp_filter_ctx filter) {
    const auto self = static_cast<scmp_datum_t>(getpid());
    return seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1,
                            SCMP_A0(SCMP_CMP_EQ, self)) == 0;
}

// Signal handlers for any signal but SIGXCPU, whose default ends a worker past its processor
// time, and SIGSYS, whose handler reports a refused call and ends the worker.
bool AddHandlerRule(scmp_filter_ctx filter) {
    static_assert(SIGXCPU < SIGSYS, "the signals the rules leave out lie between the two");
    bool added = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(rt_sigaction), 1,
                                  SCMP_A0(SCMP_CMP_LT, SIGXCPU)) == 0 &&
                 seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(rt_sigaction), 1,
                                  SCMP_A0(SCMP_CMP_GT, SIGSYS)) == 0;
    for (int signal = SIGXCPU + 1; added && signal < SIGSYS; ++signal) {
        added = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(rt_sigaction), 1,
                                 SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(signal))) == 0;
    }
    return added;
}

// A refused call traps (SIGSYS) rather than killing outright, so that a worker's handler can
// say which call it was; where no handler is installed, as in the spawner, the trap ends the
// process all the same.
bool LoadDecodingFilter(bool spawner, bool fileReads) {
    const Filter filter(seccomp_init(SCMP_ACT_TRAP));
    if (!filter) {
        return false;
    }
    auto* context = static_cast<scmp_filter_ctx>(filter.get());
    const bool roleRules =
        spawner ? Allow(context, SCMP_SYS(tgkill)) && Allow(context, SCMP_SYS(rt_sigaction))
                : AddSignalRule(context) && AddHandlerRule(context) &&
                      // Narrowing itself further (NarrowWorker); a filter only ever takes away.
                      seccomp_rule_add(context, SCMP_ACT_ALLOW, SCMP_SYS(seccomp), 2,
                                       SCMP_A0(SCMP_CMP_EQ, SECCOMP_SET_MODE_FILTER),
                                       SCMP_A1(SCMP_CMP_EQ, 0)) == 0;
    return AddDecodingRules(context, fileReads) && roleRules &&
           (!spawner || AddSpawningRules(context)) && seccomp_load(context) == 0;
}

// What one conversion needs, in the converter and in each conversion's child: libemf2svg and
// its allocations, the font it may open for glyph-indexed text, the memory file it writes the
// SVG into, and the answer on its socket. Traced (strace -f) over the shared corpus and text
// drawn by glyph index; nothing else is called once the converter is warmed up.
bool AddConversionRules(scmp_filter_ctx filter, bool fileReads) {
    const bool plain = AllowAll(filter, {
                                            SCMP_SYS(brk),
                                            SCMP_SYS(munmap),
                                            SCMP_SYS(mremap),
                                            // Allocators give memory back with it (the
                                            // sanitizers' at every allocation).
                                            SCMP_SYS(madvise),
                                            SCMP_SYS(futex),
                                            // The font file, and the request's memory file.
                                            SCMP_SYS(read),
                                            SCMP_SYS(lseek),
                                            SCMP_SYS(fstat),
                                            SCMP_SYS(newfstatat),
                                            SCMP_SYS(close),
                                            // The SVG's memory file, written and sealed.
                                            SCMP_SYS(memfd_create),
                                            SCMP_SYS(write),
                                            SCMP_SYS(fcntl),
                                            // The answer, with that file beside it.
                                            SCMP_SYS(sendmsg),
                                            SCMP_SYS(sendto),
                                            // abort(), and leaving.
                                            SCMP_SYS(getpid),
                                            SCMP_SYS(gettid),
                                            SCMP_SYS(rt_sigprocmask),
                                            SCMP_SYS(exit_group),
                                        });
    const scmp_datum_t exec = PROT_EXEC;
    const scmp_datum_t writeAccess = O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND | O_TMPFILE;
    // The sanitizers' reports: an alternate signal stack, their limits, and whether standard
    // error is a terminal (to colour the report).
    const bool sanitizers =
        !kSanitizedBuild ||
        (AllowAll(filter, {SCMP_SYS(sigaltstack), SCMP_SYS(getrusage)}) &&
         seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 2, SCMP_A0(SCMP_CMP_EQ, 0),
                          SCMP_A2(SCMP_CMP_EQ, 0)) == 0 &&
         seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(ioctl), 1,
                          SCMP_A1(SCMP_CMP_EQ, TCGETS)) == 0);
    return plain && sanitizers &&
           seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mmap), 1,
                            SCMP_A2(SCMP_CMP_MASKED_EQ, exec, 0)) == 0 &&
           seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mprotect), 1,
                            SCMP_A2(SCMP_CMP_MASKED_EQ, exec, 0)) == 0 &&
           (fileReads
                ? seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(openat), 1,
                                   SCMP_A2(SCMP_CMP_MASKED_EQ, writeAccess, 0)) == 0
                : seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(openat), 0) == 0) &&
           seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(open), 0) == 0 &&
           // fontconfig asks where the executable is as it matches a font, and does without.
           seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOENT), SCMP_SYS(readlink), 0) == 0;
}

// Serving requests and forking a child per conversion, in the converter only; the child takes
// all of it away from itself once it has set its own limits.
bool AddConverterRules(scmp_filter_ctx filter) {
    const scmp_datum_t thread = CLONE_THREAD;
    return AllowAll(filter,
                    {SCMP_SYS(recvmsg), SCMP_SYS(recvfrom), SCMP_SYS(poll), SCMP_SYS(ppoll),
                     SCMP_SYS(wait4), SCMP_SYS(waitid), SCMP_SYS(set_robust_list),
                     SCMP_SYS(getppid), SCMP_SYS(close_range), SCMP_SYS(dup2), SCMP_SYS(dup3)}) &&
           // Processes, never threads: fork. clone3 hides its flags from the filter, so glibc
           // is told it does not exist and falls back to clone.
           seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
                            SCMP_A0(SCMP_CMP_MASKED_EQ, thread, 0)) == 0 &&
           seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0 &&
           seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(socketpair), 1,
                            SCMP_A0(SCMP_CMP_EQ, AF_UNIX)) == 0 &&
           // Ending an overrunning child; Landlock keeps signals inside the converter's own
           // processes where the kernel has scopes.
           seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(kill), 1,
                            SCMP_A1(SCMP_CMP_EQ, SIGKILL)) == 0 &&
           // A child's own limits and its second filter, set before that filter takes these away.
           seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 1,
                            SCMP_A0(SCMP_CMP_EQ, 0)) == 0 &&
           seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(seccomp), 2,
                            SCMP_A0(SCMP_CMP_EQ, SECCOMP_SET_MODE_FILTER),
                            SCMP_A1(SCMP_CMP_EQ, 0)) == 0 &&
           seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prctl), 1,
                            SCMP_A0(SCMP_CMP_EQ, PR_SET_PDEATHSIG)) == 0 &&
           seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prctl), 1,
                            SCMP_A0(SCMP_CMP_EQ, PR_SET_DUMPABLE)) == 0 &&
           // libseccomp sets it again as it loads the child's filter.
           seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prctl), 1,
                            SCMP_A0(SCMP_CMP_EQ, PR_SET_NO_NEW_PRIVS)) == 0;
}

// The converter's filter (converter true: both rule sets) or a conversion child's (conversion
// rules only, stacked on the converter's, so that only what both allow remains).
bool LoadConversionFilter(bool converter, bool fileReads) {
    const Filter filter(seccomp_init(SCMP_ACT_TRAP));
    if (!filter) {
        return false;
    }
    auto* context = static_cast<scmp_filter_ctx>(filter.get());
    // Signals to itself (abort): any in the converter, whose children stack their own rule on it.
    const bool signals = converter ? Allow(context, SCMP_SYS(tgkill)) : AddSignalRule(context);
    return AddConversionRules(context, fileReads) && signals &&
           (!converter || AddConverterRules(context)) && seccomp_load(context) == 0;
}

// The threads of this process, from /proc (readable until the process is confined); 0 when it
// cannot be read.
int ThreadCount() {
    const UniqueFd status(open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    char text[4096];
    const ssize_t got = status.fd >= 0 ? read(status.fd, text, sizeof text - 1) : -1;
    if (got <= 0) {
        return 0;
    }
    text[got] = '\0';
    const char* field = std::strstr(text, "\nThreads:");
    return field != nullptr ? std::atoi(field + std::strlen("\nThreads:")) : 0;
}

// Whether the spawner (or the converter) could confine reads with Landlock; the processes it
// forks keep the same file rule.
bool gFileReads = false;

// Where and how the SIGSYS handler reports a refused call.
int gReportSocket = -1;
RefusedCallReport gReport = nullptr;

// Reports the refused call and ends the process: only async-signal-safe calls, and only ones the
// filter allows.
void OnRefusedCall(int, siginfo_t* info, void*) {
    if (gReport != nullptr) {
        gReport(gReportSocket, static_cast<std::uint32_t>(info->si_syscall));
    }
    _exit(kRefusedCallExit);
}

// Has a refused call reported on socket, then end the process.
bool TrapRefusedCalls(int socket, RefusedCallReport report) {
    gReportSocket = socket;
    gReport = report;
    struct sigaction trap {};
    trap.sa_sigaction = OnRefusedCall;
    trap.sa_flags = SA_SIGINFO;
    sigemptyset(&trap.sa_mask);
    return sigaction(SIGSYS, &trap, nullptr) == 0;
}

// Sets a soft limit and its hard limit alike: at a processor-time limit the kernel then kills,
// whatever the process does with SIGXCPU.
bool SetLimit(int resource, rlim_t value) {
    const rlimit limit{value, value};
    return setrlimit(resource, &limit) == 0;
}

// A classic BPF filter that refuses every file opening with EACCES and lets all else through
// to the filters beneath it (which end a call of any other architecture before this one counts).
bool RefuseFileOpening() {
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#ifdef __NR_open
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 2, 0),
#else
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 2, 0),
#endif
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA)),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
}

}  // namespace

void DetachFromTerminal() {
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null < 0) {
        close_range(0, 2, 0);
        return;
    }
    for (int fd = 0; fd <= 2; ++fd) {
        if (null != fd) {
            dup2(null, fd);
        }
    }
    if (null > 2) {
        close(null);
    }
}

// librsvg draws with threads that end soon after; so the spawner forks only once it is down to
// its one thread (or after a second, when something keeps a thread for good).
void WaitUntilSingleThreaded() {
    for (int waited = 0; waited < 1000 && ThreadCount() > 1; ++waited) {
        usleep(1000);
    }
}

bool EnterSpawnerSandbox(Rights rights) {
    // The spawner ends with the program, and its workers with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    DropCapabilities();
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        return false;
    }
    gFileReads = (rights & kReadFonts) != 0
                     ? RestrictFilesystem(kFontFolders, std::size(kFontFolders))
                     : RestrictFilesystem(nullptr, 0);
    return LoadDecodingFilter(true, gFileReads);
}

bool EnterWorkerSandbox(int socket, Rights rights, RefusedCallReport report) {
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    if (!kSanitizedBuild) {
        // The sanitizers reserve terabytes of shadow memory up front.
        const rlimit space{kWorkerAddressSpace, kWorkerAddressSpace};
        setrlimit(RLIMIT_AS, &space);
    }
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // Soft and hard alike: at the limit the kernel kills, whatever the worker does with SIGXCPU.
    const rlimit cpu{kWorkerCpuSeconds, kWorkerCpuSeconds};
    if (setrlimit(RLIMIT_CPU, &cpu) != 0) {
        return false;
    }
    if (!TrapRefusedCalls(socket, report)) {
        return false;
    }
    return LoadDecodingFilter(false, gFileReads) &&
           ((rights & kReadFonts) != 0 || RefuseFileOpening());
}

bool ConfineBeforeExec() {
    // The converter ends with the spawner, which ends with the program.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 ||
        prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        return false;
    }
    // The sanitizers reserve terabytes of shadow memory up front.
    const bool space = kSanitizedBuild || SetLimit(RLIMIT_AS, kConversionAddressSpace);
    return space && SetLimit(RLIMIT_CORE, 0) && SetLimit(RLIMIT_CPU, kConverterCpuSeconds) &&
           SetLimit(RLIMIT_NOFILE, kConverterDescriptors);
}

bool EnterConverterSandbox(int socket, RefusedCallReport report) {
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    // Not dumpable: no other process of the user may attach to it or read its memory.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    DropCapabilities();
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || !TrapRefusedCalls(socket, report)) {
        return false;
    }
    gFileReads = RestrictFilesystem(kFontFileFolders, std::size(kFontFileFolders));
    return LoadConversionFilter(true, gFileReads);
}

bool EnterConversionSandbox(int socket, int cpuSeconds, RefusedCallReport report) {
    // The handler the converter installed stays; only where it reports changes.
    gReportSocket = socket;
    gReport = report;
    // SIGXCPU at the soft limit ends it (no handler can be set), and tells how; the hard limit a
    // second later is the kernel's backstop.
    const rlimit cpu{static_cast<rlim_t>(cpuSeconds), static_cast<rlim_t>(cpuSeconds) + 1};
    return cpuSeconds > 0 && setrlimit(RLIMIT_CPU, &cpu) == 0 &&
           LoadConversionFilter(false, gFileReads);
}

}  // namespace decode
