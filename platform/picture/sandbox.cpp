// Confinement by libseccomp filters, no_new_privs, Landlock and resource limits. The filters
// kill the whole worker on any call outside them (SIGSYS): a decoder never makes such a call by
// itself, so one that does has been taken over, and its picture is lost either way.
#include "platform/picture/sandbox.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <iconv.h>
#include <librsvg/rsvg.h>
#include <linux/capability.h>
#include <linux/prctl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cairo.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "platform/shared_memory.h"

namespace platform {
namespace {

// A worker's address space: the largest bitmap (256 MiB), libjpeg's working memory (256 MiB), a
// decoded image at the pixel budget (192 MiB), the libraries and thread stacks, with room.
constexpr rlim_t kWorkerAddressSpace = rlim_t{1536} << 20;

// Processor time one picture may take, seconds; the sanitizers' builds run several times slower.
constexpr rlim_t kPictureCpuSeconds = kSanitizedBuild ? 20 : 5;

// The folders a worker may read below: the fonts and font configuration that librsvg (through
// fontconfig) and libwmf draw text with. Nothing else is readable, the user's files included.
constexpr const char* kFontFolders[] = {
    "/usr/share/fonts",      "/usr/local/share/fonts",     "/usr/share/fontconfig", "/etc/fonts",
    "/var/cache/fontconfig", "/var/lib/ghostscript/fonts", "/etc/libwmf.fontmap",
};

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

// Reads below the font folders only (and, in the sanitizers' builds, /proc, where they read the
// memory map for their reports); no TCP, and no signals or abstract sockets to processes
// outside. False when the kernel has no Landlock.
bool RestrictFilesystem() {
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
    for (const char* folder : kFontFolders) {
        allowRead(folder);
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
                             // Threads (librsvg draws with a few), their locks, signals and clocks.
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
                             SCMP_SYS(rt_sigaction),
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
           // Its own processor-time bound, and the sanitizers' reading of their limits.
           seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 1,
                            SCMP_A0(SCMP_CMP_EQ, 0)) == 0 &&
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
                            SCMP_A0(SCMP_CMP_EQ, PR_SET_DUMPABLE)) == 0;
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

bool LoadFilter(bool spawner, bool fileReads) {
    const Filter filter(seccomp_init(SCMP_ACT_KILL_PROCESS));
    if (!filter) {
        return false;
    }
    auto* context = static_cast<scmp_filter_ctx>(filter.get());
    const bool signals = spawner ? Allow(context, SCMP_SYS(tgkill)) : AddSignalRule(context);
    return AddDecodingRules(context, fileReads) && signals &&
           (!spawner || AddSpawningRules(context)) && seccomp_load(context) == 0;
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

// librsvg draws with threads that end soon after; a fork while one is still ending could hand
// the worker a lock that no thread of its own will ever release. So the spawner forks only once
// it is down to its one thread (or after a second, when something keeps a thread for good).
void WaitUntilSingleThreaded() {
    for (int waited = 0; waited < 1000 && ThreadCount() > 1; ++waited) {
        usleep(1000);
    }
}

// Whether the spawner could confine reads to the fonts; workers keep the same file rule.
bool gFileReads = false;

}  // namespace

void WarmUpDecoders() {
    // gdk-pixbuf loads a format's module from disk the first time it meets the format.
    for (const char* type : {"png", "bmp"}) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr);
        if (loader != nullptr) {
            gdk_pixbuf_loader_close(loader, nullptr);
            g_object_unref(loader);
        }
    }
    // The converters libemf2svg and librsvg use; held open so their modules stay loaded.
    static const iconv_t utf16 = iconv_open("UTF-8", "UTF-16LE");
    static const iconv_t utf32 = iconv_open("UTF-8", "UTF-32");
    static_cast<void>(utf16);
    static_cast<void>(utf32);
    // Text through librsvg: its font configuration and font map come up once, here.
    static const char kText[] =
        "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><text y='8'>a</text></svg>";
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(kText),
                                                   sizeof kText - 1, nullptr);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_t* cairo = cairo_create(surface);
    if (handle != nullptr) {
        const RsvgRectangle viewport{0, 0, 8, 8};
        rsvg_handle_render_document(handle, cairo, &viewport, nullptr);
        g_object_unref(handle);
    }
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
    WaitUntilSingleThreaded();
}

bool EnterSpawnerSandbox() {
    DropCapabilities();
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        return false;
    }
    gFileReads = RestrictFilesystem();
    return LoadFilter(true, gFileReads);
}

bool EnterWorkerSandbox() {
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    if (!kSanitizedBuild) {
        // The sanitizers reserve terabytes of shadow memory up front.
        const rlimit space{kWorkerAddressSpace, kWorkerAddressSpace};
        setrlimit(RLIMIT_AS, &space);
    }
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    return LoadFilter(false, gFileReads);
}

void BoundNextPictureTime() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto used = static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec);
    const rlimit bound{used + kPictureCpuSeconds + 1, RLIM_INFINITY};
    setrlimit(RLIMIT_CPU, &bound);
}

}  // namespace platform
