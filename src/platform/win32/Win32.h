// Inside the platform layer only: what the Win32 sources share. Names are
// UTF-8 everywhere else in the system; here they become UTF-16 for the wide
// API, and Windows error codes become the errno values the layer's
// convention gives (File.h), so that every message and every caller is the
// same on every system.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <string>

namespace orvandel::win32 {

// UTF-8 to UTF-16; false for bytes that are not UTF-8 (or a NUL in them).
bool ToWide(const std::string& text, std::wstring& wide);
// UTF-16 to UTF-8 (an unpaired surrogate becomes U+FFFD).
std::string ToUtf8(const std::wstring& wide);

// The wide form of a path for the file API: '/' becomes '\', and a path
// too long for the plain API gets the "\\?\" prefix of its full path.
// False when the name is not UTF-8 or holds a NUL.
bool WidePath(const std::string& path, std::wstring& wide);

// The errno value for a Windows error code (EIO for one without a closer
// match).
int ErrnoOf(DWORD error);
// ErrnoOf(GetLastError()).
int LastErrno();

// The CRT descriptor the layer keeps for a handle it opened (File and
// OutputFile hold descriptors, as on POSIX), and the handle behind one.
int DescriptorOf(HANDLE handle, bool readOnly);
HANDLE HandleOf(int fd);

// Seconds and nanoseconds since 1970 of a FILETIME (100 ns since 1601).
void UnixTimeOf(const FILETIME& time, int64_t& seconds, int64_t& nanoseconds);

// Whether a file called `name` fits in `folder`: 0, or ENAMETOOLONG when
// it is longer than the folder's volume allows a name to be, EINVAL for a
// character no Windows name may hold, or the errno of looking at the folder.
int NameFits(const std::string& folder, const std::string& name);

// The errno of a failed open, create or rename of `path` for the Windows
// error `error`: a folder under the name gives EISDIR, as on POSIX, where
// Windows says access denied.
int OpenErrnoOf(DWORD error, const std::wstring& path);

// Writes all `count` bytes to `handle`; 0 or the errno.
int WriteAll(HANDLE handle, const void* bytes, size_t count);

} // namespace orvandel::win32
