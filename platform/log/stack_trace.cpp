#include "platform/log/stack_trace.h"

#include <QStringList>
#include <QThreadPool>

#include <cxxabi.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/log/debug_log.h"

namespace quovex::platform {

namespace {

constexpr int MAX_FRAMES = 64;
// Template-heavy names run to kilobytes; the start says which function it is.
constexpr qsizetype MAX_NAME = 240;

QString demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> plain(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    QString text = QString::fromUtf8(status == 0 && plain ? plain.get() : name);
    if (text.size() > MAX_NAME) {
        text = text.left(MAX_NAME) + QStringLiteral("…");
    }
    return text;
}

// Separate debug files are not looked for: decompressing an installed one
// (libc's) held a failure logged at start-up, and so the window's first frame,
// for some 70 ms. The program's own frames are described from its own file;
// a library's still name their function where its symbol table has it.
int noSeparateDebugFile(Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*, const char*,
                        GElf_Word, char**) {
    return -1;
}

// The modules of this process as libdwfl sees them, read from /proc.
struct Session {
    Session() {
        static const Dwfl_Callbacks callbacks = {
            .find_elf = dwfl_linux_proc_find_elf,
            .find_debuginfo = noSeparateDebugFile,
            .section_address = nullptr,
            .debuginfo_path = nullptr,
        };
        dwfl = dwfl_begin(&callbacks);
        if (!dwfl) {
            return;
        }
        dwfl_report_begin(dwfl);
        const bool reported = dwfl_linux_proc_report(dwfl, getpid()) == 0;
        if (dwfl_report_end(dwfl, nullptr, nullptr) != 0 || !reported) {
            dwfl_end(dwfl);
            dwfl = nullptr;
        }
    }
    ~Session() {
        if (dwfl) {
            dwfl_end(dwfl);
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // "function at file:line", "function in module", or "module+0x…".
    QString describe(std::uintptr_t address, bool returnAddress) const {
        // A return address points after the call: look up the call itself.
        const Dwarf_Addr at = returnAddress ? address - 1 : address;
        Dwfl_Module* module = dwfl ? dwfl_addrmodule(dwfl, at) : nullptr;
        if (!module) {
            return QStringLiteral("0x%1").arg(quintptr(address), 0, 16);
        }
        Dwarf_Addr start = 0;
        const char* moduleName =
            dwfl_module_info(module, nullptr, &start, nullptr, nullptr, nullptr, nullptr, nullptr);
        QString where = QString::fromUtf8(moduleName ? moduleName : "?");
        where = where.mid(where.lastIndexOf(QLatin1Char('/')) + 1);
        const char* function = dwfl_module_addrname(module, at);
        QString line = function ? demangled(function) : QString();
        int number = 0;
        if (const char* file = sourceLine(module, at, &number)) {
            return QStringLiteral("%1 at %2:%3")
                .arg(line.isEmpty() ? QStringLiteral("?") : line, QString::fromUtf8(file))
                .arg(number);
        }
        if (!line.isEmpty()) {
            return QStringLiteral("%1 in %2").arg(line, where);
        }
        return QStringLiteral("%1+0x%2").arg(where).arg(quintptr(at - start), 0, 16);
    }

    // The start of the function holding `address`, or 0 where none is known.
    Dwarf_Addr functionStart(std::uintptr_t address) const {
        Dwfl_Module* module = dwfl ? dwfl_addrmodule(dwfl, address) : nullptr;
        if (!module) {
            return 0;
        }
        GElf_Sym symbol;
        GElf_Off offset = 0;
        if (!dwfl_module_addrinfo(module, address, &offset, &symbol, nullptr, nullptr, nullptr)) {
            return 0;
        }
        return address - offset;
    }

    // The source file and line of `at`, or null where there is no line table.
    static const char* sourceLine(Dwfl_Module* module, Dwarf_Addr at, int* number) {
        if (Dwfl_Line* source = dwfl_module_getsrc(module, at)) {
            return dwfl_lineinfo(source, nullptr, number, nullptr, nullptr, nullptr);
        }
        // Clang writes no address table (.debug_aranges) by default, which the
        // lookup above needs: find the unit that holds the address instead.
        Dwarf_Addr bias = 0;
        Dwarf* dwarf = dwfl_module_getdwarf(module, &bias);
        if (!dwarf) {
            return nullptr;
        }
        const Dwarf_Addr local = at - bias;
        Dwarf_Off offset = 0;
        Dwarf_Off next = 0;
        size_t headerSize = 0;
        while (dwarf_nextcu(dwarf, offset, &next, &headerSize, nullptr, nullptr, nullptr) == 0) {
            Dwarf_Die unit;
            if (dwarf_offdie(dwarf, offset + headerSize, &unit) && dwarf_haspc(&unit, local) == 1) {
                if (Dwarf_Line* source = dwarf_getsrc_die(&unit, local)) {
                    dwarf_lineno(source, number);
                    return dwarf_linesrc(source, nullptr, nullptr);
                }
                return nullptr;
            }
            offset = next;
        }
        return nullptr;
    }

    Dwfl* dwfl = nullptr;
};

// Return addresses, innermost first, as taken by `taker`, the function of
// this file that called backtrace().
QString describeFrames(void* const* frames, int count, const void* taker) {
    const Session session;
    // The trace starts at the caller: every frame up to the last one in this
    // function goes, however many the unwinder and a sanitizer's wrapper of
    // backtrace() put before it (one, when nothing else can be told).
    int first = 1;
    const Dwarf_Addr self = session.functionStart(reinterpret_cast<std::uintptr_t>(taker));
    for (int i = 0; self != 0 && i < count; ++i) {
        const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
        if (session.functionStart(address - 1) == self) {
            first = i + 1;
        }
    }
    QStringList lines;
    for (int i = first; i < count; ++i) {
        lines.append(QStringLiteral("#%1 %2").arg(i - first).arg(
            session.describe(reinterpret_cast<std::uintptr_t>(frames[i]), true)));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

QString currentStackTrace() {
    void* frames[MAX_FRAMES];
    const int count = backtrace(frames, MAX_FRAMES);
    return describeFrames(frames, count, reinterpret_cast<const void*>(&currentStackTrace));
}

StackSnapshot StackSnapshot::take() {
    StackSnapshot snapshot;
    snapshot.frames_.resize(MAX_FRAMES);
    snapshot.frames_.resize(size_t(backtrace(snapshot.frames_.data(), MAX_FRAMES)));
    return snapshot;
}

QString StackSnapshot::describe() const {
    return describeFrames(frames_.data(), int(frames_.size()),
                          reinterpret_cast<const void*>(&StackSnapshot::take));
}

void debugLogWithStackTrace(const QString& message) {
    std::vector<void*> frames(MAX_FRAMES);
    frames.resize(size_t(backtrace(frames.data(), MAX_FRAMES)));
    beginLateLine();
    QThreadPool::globalInstance()->start([message, frames = std::move(frames)] {
        debugLog(message + QLatin1Char('\n') +
                 describeFrames(frames.data(), int(frames.size()),
                                reinterpret_cast<const void*>(&debugLogWithStackTrace)));
        endLateLine();
    });
}

}  // namespace quovex::platform
