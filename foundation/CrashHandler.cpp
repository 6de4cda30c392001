#include "foundation/CrashHandler.h"

#include "foundation/PathHelpers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS};
constexpr size_t kPathSize = 4096;
constexpr size_t kAltStackSize = 256 * 1024;
constexpr int kMaxFrames = 128;

// Everything the handler needs is prepared at installation: it may not allocate or call Qt.
char s_folder[kPathSize];
size_t s_folderLength = 0;
char s_message[2048];
size_t s_messageLength = 0;
long s_utcOffset = 0;
std::atomic<bool> s_showMessage{false};
std::atomic<long> s_handlingThread{0};
std::function<void()> s_callback;
void* s_frames[kMaxFrames];
void* s_altStack = nullptr;

class SafeWriter
{
public:
    explicit SafeWriter(int fd) : m_fd(fd) {}

    void put(const char* data, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            data += n;
            size -= size_t(n);
        }
    }
    void put(const char* text) { put(text, std::strlen(text)); }
    void putDecimal(int64_t value)
    {
        char digits[24];
        int i = sizeof(digits);
        const bool negative = value < 0;
        uint64_t v = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
        do {
            digits[--i] = char('0' + v % 10);
            v /= 10;
        } while (v);
        if (negative)
            digits[--i] = '-';
        put(digits + i, sizeof(digits) - size_t(i));
    }
    void putHex(uintptr_t value)
    {
        char digits[2 + 2 * sizeof(uintptr_t)];
        digits[0] = '0';
        digits[1] = 'x';
        for (size_t i = 0; i < 2 * sizeof(uintptr_t); ++i)
            digits[sizeof(digits) - 1 - i] = "0123456789abcdef"[(value >> (4 * i)) & 0xF];
        put(digits, sizeof(digits));
    }

private:
    int m_fd;
};

const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGBUS: return "SIGBUS";
    default: return "signal";
    }
}

// Proleptic Gregorian date of a day count since 1970-01-01.
void civilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = unsigned(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = int64_t(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

char* putPadded(char* out, int64_t value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

// "<folder>/yyyyMMddHHmmsszzz.dmp" in local time; false when the name does not fit.
bool dumpPath(char* out, size_t size)
{
    if (s_folderLength == 0 || s_folderLength + 1 + 17 + 4 + 1 > size)
        return false;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t local = int64_t(now.tv_sec) + s_utcOffset;
    const int64_t days = (local >= 0 ? local : local - 86399) / 86400;
    const int64_t secondOfDay = local - days * 86400;
    int64_t year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days, year, month, day);

    std::memcpy(out, s_folder, s_folderLength);
    char* p = out + s_folderLength;
    *p++ = '/';
    p = putPadded(p, year, 4);
    p = putPadded(p, month, 2);
    p = putPadded(p, day, 2);
    p = putPadded(p, secondOfDay / 3600, 2);
    p = putPadded(p, secondOfDay / 60 % 60, 2);
    p = putPadded(p, secondOfDay % 60, 2);
    p = putPadded(p, now.tv_nsec / 1000000, 3);
    std::memcpy(p, ".dmp", 5);
    return true;
}

uintptr_t faultingInstruction(void* context)
{
    if (!context)
        return 0;
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return uintptr_t(uc->uc_mcontext.pc);
#else
    (void)uc;
    return 0;
#endif
}

void writeDump(int fd, int signal, const siginfo_t* info, void* context)
{
    SafeWriter out(fd);
    out.put("signal: ");
    out.putDecimal(signal);
    out.put(" (");
    out.put(signalName(signal));
    out.put(")\ncode: ");
    out.putDecimal(info ? info->si_code : 0);
    out.put("\naddress: ");
    out.putHex(info ? uintptr_t(info->si_addr) : 0);
    out.put("\ninstruction: ");
    out.putHex(faultingInstruction(context));
    out.put("\nprocess: ");
    out.putDecimal(getpid());
    out.put("\nthread: ");
    out.putDecimal(long(syscall(SYS_gettid)));
    out.put("\nbacktrace:\n");
    const int frames = backtrace(s_frames, kMaxFrames);
    backtrace_symbols_fd(s_frames, frames, fd);
}

void resetAndRaise(int signal)
{
    struct sigaction action{};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    // Delivered when the handler returns (the signal is blocked until then); a fault repeats anyway.
    raise(signal);
}

void installAltStack()
{
    if (!s_altStack) {
        void* stack = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (stack == MAP_FAILED)
            return;
        s_altStack = stack;
    }
    stack_t ss{};
    ss.ss_sp = s_altStack;
    ss.ss_size = kAltStackSize;
    ss.ss_flags = 0;
    sigaltstack(&ss, nullptr);
}

} // namespace

void gf_writeCrashDump(int signal, siginfo_t* info, void* context)
{
    const long self = long(syscall(SYS_gettid));
    long expected = 0;
    if (!s_handlingThread.compare_exchange_strong(expected, self)) {
        if (expected == self) {
            resetAndRaise(signal);
            return;
        }
        // Another thread is writing its dump and will end the process.
        for (;;)
            pause();
    }

    char path[kPathSize];
    if (dumpPath(path, sizeof(path))) {
        const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            writeDump(fd, signal, info, context);
            close(fd);
        }
    }
    if (s_callback)
        s_callback();
    if (s_showMessage.load())
        SafeWriter(STDERR_FILENO).put(s_message, s_messageLength);
    resetAndRaise(signal);
}

void gf_setCrashMessage(bool on)
{
    s_showMessage.store(on);
}

void gf_installCrashHandler(const QString& dumpFolder, const std::function<void()>& callback)
{
    gf_makeDir(dumpFolder);
    const QByteArray folder = QFile::encodeName(dumpFolder);
    s_folderLength = size_t(folder.size()) < sizeof(s_folder) ? size_t(folder.size()) : 0;
    std::memcpy(s_folder, folder.constData(), s_folderLength);
    s_callback = callback;

    const QByteArray message = QCoreApplication::translate("QObject", "软件崩溃").toUtf8() + '\n' +
                               QCoreApplication::translate("QObject", "软件崩溃信息已经记录，请向技术人员提交崩溃文件以获得支持").toUtf8() + '\n';
    s_messageLength = qMin(size_t(message.size()), sizeof(s_message));
    std::memcpy(s_message, message.constData(), s_messageLength);
    s_showMessage.store(true);
    // Local time in the handler is UTC plus the offset of now; a later change of daylight saving is not followed.
    s_utcOffset = QDateTime::currentDateTime().offsetFromUtc();

    // The first backtrace loads the unwinder, which must not happen inside the handler.
    void* frame[2];
    backtrace(frame, 2);
    installAltStack();

    struct sigaction action{};
    action.sa_sigaction = gf_writeCrashDump;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // A second fault inside the handler kills the process at once instead of recursing.
    for (int s : kSignals)
        sigaddset(&action.sa_mask, s);
    for (int s : kSignals)
        sigaction(s, &action, nullptr);
}
