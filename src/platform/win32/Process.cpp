/*
 * Prepares the standard descriptors and the console, and reads the arguments and processor count.
 * Each of descriptors 0 to 2 without a handle is opened on NUL, moved into place and made the
 * matching Win32 standard handle. All three descriptors and C streams then go binary, and console
 * output becomes UTF-8 with control sequences. The first error is returned while the rest still
 * proceed.
 */
#include "platform/Process.h"

#include "platform/win32/Win32.h"

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdio>

namespace orvandel {

namespace {

// Whether descriptor `fd` has a handle behind it.
bool HasHandle(int fd) {
    const intptr_t handle = ::_get_osfhandle(fd);
    // _get_osfhandle gives -1 or -2 when no usable handle stands behind the descriptor.
    return handle != -1 && handle != -2;
}

// Indexed by descriptor number, 0 to 2.
constexpr DWORD StandardHandles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

} // namespace

int OpenMissingStandardDescriptors() {
    int result = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (!HasHandle(fd)) {
            const int opened = ::_open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
            if (opened < 0) {
                // Only the first error is kept; the other descriptors are still tried.
                if (result == 0) result = errno;
                continue;
            }
            if (opened != fd) {
                const int moved = ::_dup2(opened, fd);
                // Taken before _close, which may change errno.
                const int error = errno;
                ::_close(opened);
                if (moved != 0) {
                    if (result == 0) result = error;
                    continue;
                }
            }
            ::SetStdHandle(StandardHandles[fd], reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
        }
        // LF stays LF; UTF-8 goes out as bytes.
        ::_setmode(fd, _O_BINARY);
    }
    // The C library's streams were made before: they follow their descriptors.
    std::FILE* streams[] = {stdin, stdout, stderr};
    for (std::FILE* stream : streams) ::_setmode(::_fileno(stream), _O_BINARY);
    // A console shows the bytes as UTF-8, and moves the cursor on the
    // control sequences of the progress bar.
    ::SetConsoleOutputCP(CP_UTF8);
    for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        HANDLE console = ::GetStdHandle(which);
        DWORD mode = 0;
        if (console != INVALID_HANDLE_VALUE && ::GetConsoleMode(console, &mode))
            ::SetConsoleMode(console, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
    return result;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // Falls back to the C runtime's argv when the wide command line cannot be split.
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int k = 0; k < count; ++k) arguments.push_back(win32::ToUtf8(wide[k]));
    ::LocalFree(wide);
    return arguments;
}

int ProcessorCount() {
    DWORD_PTR process = 0, system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
        int count = 0;
        // Each step clears the lowest set bit: mask 0b1011 takes three steps, count 3.
        for (; process != 0; process &= process - 1) ++count;
        return count;
    }
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

} // namespace orvandel
