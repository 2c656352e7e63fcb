#include "TextFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <random>
#include <stdexcept>

namespace {

// Unicode code points of Windows-1252 bytes 0x80..0x9F (0 = unassigned).
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at text[i]; returns false when it is invalid.
bool NextCodePoint(std::string_view text, size_t& i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    cp = b0;
    ++i;
    return true;
  }
  int extra;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
    min = 0x10000;
  } else {
    return false;
  }
  if (i + static_cast<size_t>(extra) >= text.size()) return false;
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  i += static_cast<size_t>(extra) + 1;
  return true;
}

std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  const size_t units = bytes.size() / 2;
  auto unit = [&](size_t k) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[2 * k]);
    const auto b = static_cast<unsigned char>(bytes[2 * k + 1]);
    return bigEndian ? static_cast<char32_t>((a << 8) | b) : static_cast<char32_t>((b << 8) | a);
  };
  for (size_t k = 0; k < units; ++k) {
    char32_t u = unit(k);
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      char32_t lo = unit(k + 1);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        ++k;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;  // unpaired surrogate
    AppendUtf8(out, u);
  }
  return out;
}

void AppendUtf16(std::string& out, char32_t cp, bool bigEndian) {
  auto put = [&](char32_t u) {
    const char hi = static_cast<char>((u >> 8) & 0xFF);
    const char lo = static_cast<char>(u & 0xFF);
    if (bigEndian) {
      out += hi;
      out += lo;
    } else {
      out += lo;
      out += hi;
    }
  };
  if (cp >= 0x10000) {
    cp -= 0x10000;
    put(0xD800 + (cp >> 10));
    put(0xDC00 + (cp & 0x3FF));
  } else {
    put(cp);
  }
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  char32_t cp;
  const size_t n = bytes.size();
  while (i < n) {
    // Runs of ASCII, the bulk of every file here, are passed over 16 bytes
    // at a time.
    while (i + 16 <= n) {
      std::uint64_t w[2];
      std::memcpy(w, bytes.data() + i, 16);
      if ((w[0] | w[1]) & 0x8080808080808080ULL) break;
      i += 16;
    }
    if (i < n && !NextCodePoint(bytes, i, cp)) return false;
  }
  return true;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80)
      out += ch;
    else if (b < 0xA0)
      AppendUtf8(out, kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : b);
    else
      AppendUtf8(out, b);
  }
  return out;
}

bool Utf8ToCp1252(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp;
    if (!NextCodePoint(text, i, cp)) return false;
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    bool found = false;
    for (int k = 0; k < 32; ++k) {
      if (kCp1252High[k] == cp) {
        out += static_cast<char>(0x80 + k);
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

std::string DecodeText(std::string_view bytes, TextEncoding& encoding) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    encoding = TextEncoding::Utf8Bom;
    std::string_view body = bytes.substr(3);
    // A broken sequence after a UTF-8 mark is kept byte by byte as 1252.
    return IsValidUtf8(body) ? std::string(body) : Cp1252ToUtf8(body);
  }
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
    encoding = TextEncoding::Utf16LE;
    return DecodeUtf16(bytes.substr(2), false);
  }
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
    encoding = TextEncoding::Utf16BE;
    return DecodeUtf16(bytes.substr(2), true);
  }
  bool bigEndian = false;
  if (LooksLikeUtf16(bytes, bigEndian)) {
    encoding = bigEndian ? TextEncoding::Utf16BE : TextEncoding::Utf16LE;
    return DecodeUtf16(bytes, bigEndian);
  }
  encoding = TextEncoding::Ansi;
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Cp1252ToUtf8(bytes);
}

bool LooksLikeUtf16(std::string_view bytes, bool& bigEndian) {
  // Text of this field is mostly ASCII; in UTF-16 every such character has a
  // NUL byte, at odd positions in little-endian and even ones in big-endian.
  // Text in an 8-bit encoding or UTF-8 holds no NUL bytes at all.
  const size_t pairs = std::min<size_t>(bytes.size(), 4096) / 2;
  if (pairs < 2) return false;
  size_t evenNul = 0, oddNul = 0;
  for (size_t k = 0; k < pairs; ++k) {
    if (bytes[2 * k] == '\0') ++evenNul;
    if (bytes[2 * k + 1] == '\0') ++oddNul;
  }
  // At least half of the characters ASCII, and NULs on one side only.
  if (oddNul * 2 >= pairs && evenNul * 8 <= oddNul) {
    bigEndian = false;
    return true;
  }
  if (evenNul * 2 >= pairs && oddNul * 8 <= evenNul) {
    bigEndian = true;
    return true;
  }
  return false;
}

std::string EncodeLines(const std::vector<std::string>& lines, TextEncoding encoding) {
  std::string text;
  size_t total = 0;
  for (const auto& l : lines) total += l.size() + 2;
  text.reserve(total);
  for (const auto& l : lines) {
    text += l;
    text += "\r\n";
  }
  switch (encoding) {
    case TextEncoding::Ansi: {
      std::string out;
      if (Utf8ToCp1252(text, out)) return out;
      if (!IsValidUtf8(text)) return text;  // bytes of no known encoding stay as they are
      return "\xEF\xBB\xBF" + text;
    }
    case TextEncoding::Utf8Bom:
      return "\xEF\xBB\xBF" + text;
    case TextEncoding::Utf8:
      return text;
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
      const bool be = encoding == TextEncoding::Utf16BE;
      std::string out = be ? "\xFE\xFF" : "\xFF\xFE";
      out.reserve(text.size() * 2 + 2);
      size_t i = 0;
      while (i < text.size()) {
        char32_t cp;
        if (!NextCodePoint(text, i, cp)) {
          cp = static_cast<unsigned char>(text[i]);
          ++i;
        }
        AppendUtf16(out, cp, be);
      }
      return out;
    }
  }
  return text;
}

void ForEachLine(std::string_view text, const std::function<void(std::string_view)>& visit) {
  size_t start = 0;
  const size_t len = text.size();
  size_t i = 0;
  while (i < len) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      visit(text.substr(start, i - start));
      if (c == '\r' && i + 1 < len && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
    ++i;
  }
  if (start < len) visit(text.substr(start));
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  ForEachLine(text, [&](std::string_view l) { lines.emplace_back(l); });
  return lines;
}

namespace {

// A regular file opened for reading and closed again when this goes. When it
// cannot be opened, is a folder or is no regular file, fd is -1 and error
// says why.
class TInputFile {
 public:
  TInputFile(const std::string& path, std::string& error) : path_(path) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      error = "Cannot open file \"" + path + "\": " + std::strerror(errno);
      return;
    }
    if (::fstat(fd, &st) != 0)
      error = "Cannot read file \"" + path + "\": " + std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
      error = "Cannot open file \"" + path + "\": it is a folder";
    else if (!S_ISREG(st.st_mode))
      error = "Cannot open file \"" + path + "\": not a regular file";
    else
      return;
    ::close(fd);
    fd = -1;
  }
  ~TInputFile() {
    if (fd >= 0) ::close(fd);
  }
  TInputFile(const TInputFile&) = delete;
  TInputFile& operator=(const TInputFile&) = delete;

  // Reads up to room bytes (again when a signal interrupts): the count read,
  // 0 at the end of the file, or -1 with error saying why.
  ssize_t Read(char* to, size_t room, std::string& error) const {
    for (;;) {
      const ssize_t got = ::read(fd, to, room);
      if (got >= 0) return got;
      if (errno == EINTR) continue;
      error = "Cannot read file \"" + path_ + "\": " + std::strerror(errno);
      return -1;
    }
  }

  int fd = -1;
  struct stat st {};

 private:
  std::string path_;
};

}  // namespace

bool ReadFileBytes(const std::string& path, std::string& bytes, std::string& error,
                   const std::function<bool(double fraction)>& progress) {
  const TInputFile file(path, error);
  if (file.fd < 0) return false;
  const struct stat& st = file.st;
  bytes.clear();
  try {
    // Exactly the size first, so the file is held once and not in a doubled
    // buffer; a file that grows while it is read is read on after that.
    // With a progress callback the buffer is reserved at once but filled a
    // chunk at a time, so that the cost of first touching its pages (most of
    // the time a large read takes) is spread over the reports.
    const auto size = static_cast<size_t>(st.st_size);
    constexpr size_t kChunk = size_t{1} << 20;
    if (progress)
      bytes.reserve(size);
    else
      bytes.resize(size);
    size_t used = 0;
    char more[16384];
    for (;;) {
      if (progress && used < size && bytes.size() == used)
        bytes.resize(used + std::min(kChunk, size - used));
      const bool inPlace = used < bytes.size();
      char* to = inPlace ? bytes.data() + used : more;
      const size_t room = inPlace ? bytes.size() - used : sizeof more;
      const ssize_t got = file.Read(to, room, error);
      if (got < 0) {
        bytes.clear();
        return false;
      }
      if (got == 0) break;
      if (!inPlace) bytes.append(more, static_cast<size_t>(got));
      used += static_cast<size_t>(got);
      if (progress && used <= size && bytes.size() == used &&
          !progress(static_cast<double>(used) / static_cast<double>(size))) {
        std::string().swap(bytes);
        error = "Reading file \"" + path + "\" was stopped";
        return false;
      }
    }
    bytes.resize(used);
  } catch (const std::bad_alloc&) {
    std::string().swap(bytes);
    error = "Cannot read file \"" + path + "\": not enough memory";
    return false;
  } catch (const std::length_error&) {
    std::string().swap(bytes);
    error = "Cannot read file \"" + path + "\": not enough memory";
    return false;
  }
  return true;
}

bool ReadFileStart(const std::string& path, std::size_t max, std::string& bytes, bool& whole,
                   std::string& error) {
  bytes.clear();
  whole = false;
  const TInputFile file(path, error);
  if (file.fd < 0) return false;
  // One byte more than wanted tells whether there is more.
  bytes.resize(max + 1);
  std::size_t used = 0;
  while (used < bytes.size()) {
    const ssize_t got = file.Read(bytes.data() + used, bytes.size() - used, error);
    if (got < 0) {
      bytes.clear();
      return false;
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  whole = used <= max;
  bytes.resize(std::min(used, max));
  return true;
}

std::string DecodeOwnedText(std::string&& bytes, TextEncoding& encoding) {
  // Plain UTF-8 is taken over as it is, so the file is held only once.
  bool bigEndian = false;
  const bool marked = bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
                      bytes.starts_with("\xFE\xFF");
  if (!marked && !LooksLikeUtf16(bytes, bigEndian) && IsValidUtf8(bytes)) {
    encoding = TextEncoding::Ansi;
    return std::move(bytes);
  }
  std::string text = DecodeText(bytes, encoding);
  std::string().swap(bytes);
  return text;
}

bool ReadTextFile(const std::string& path, std::string& text, TextEncoding& encoding,
                  std::string& error, const std::function<bool(double fraction)>& progress) {
  std::string bytes;
  if (!ReadFileBytes(path, bytes, error, progress)) return false;
  text = DecodeOwnedText(std::move(bytes), encoding);
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string ResolveWriteTarget(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path p(path);
  // The same limit on links in a chain as the system's own (ELOOP).
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec))) return p.string();
    const fs::path link = fs::read_symlink(p, ec);
    if (ec) return p.string();
    p = link.is_absolute() ? link : p.parent_path() / link;
  }
  throw std::runtime_error("Cannot write file \"" + path + "\": too many symbolic links");
}

namespace {

std::string SystemMessage(int err) { return std::strerror(err); }

// Writes all bytes, going on after short writes and interruptions.
bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Flushes a folder's entries (the rename) to disk; not every file system
// allows it, and the rename has happened either way.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

std::string FolderOf(const std::string& target) {
  const std::filesystem::path parent = std::filesystem::path(target).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// Whether the effective user may write the existing file st describes, by
// its owner, group and permission bits. Root may write any file, so for root
// a file without any write bit counts as read-only.
bool MayWrite(const struct stat& st) {
  const uid_t user = ::geteuid();
  const mode_t mode = st.st_mode;
  if (user == 0) return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  if (st.st_uid == user) return (mode & S_IWUSR) != 0;
  bool member = ::getegid() == st.st_gid;
  if (!member) {
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
      std::vector<gid_t> groups(static_cast<std::size_t>(count));
      const int got = ::getgroups(count, groups.data());
      member = got > 0 &&
               std::find(groups.begin(), groups.begin() + got, st.st_gid) != groups.begin() + got;
    }
  }
  return (mode & (member ? S_IWGRP : S_IWOTH)) != 0;
}

}  // namespace

std::string TemporaryName(long pid, std::uint32_t unique) {
  char name[sizeof kTemporaryPrefix + 8 + 1 + 8 + sizeof kTemporarySuffix];
  std::snprintf(name, sizeof name, "%s%08lx-%08lx%s", kTemporaryPrefix,
                static_cast<unsigned long>(pid) & 0xFFFFFFFFUL, static_cast<unsigned long>(unique),
                kTemporarySuffix);
  return name;
}

bool IsTemporaryName(std::string_view name, long& pid) {
  const std::string_view prefix = kTemporaryPrefix, suffix = kTemporarySuffix;
  if (name.size() != prefix.size() + 17 + suffix.size() || !name.starts_with(prefix) ||
      !name.ends_with(suffix) || name[prefix.size() + 8] != '-')
    return false;
  auto hex = [](std::string_view digits, unsigned long& value) {
    value = 0;
    for (char c : digits) {
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else
        return false;
      value = value * 16 + static_cast<unsigned long>(d);
    }
    return true;
  };
  unsigned long p = 0, unique = 0;
  if (!hex(name.substr(prefix.size(), 8), p) || !hex(name.substr(prefix.size() + 9, 8), unique))
    return false;
  pid = static_cast<long>(p);
  return true;
}

void RemoveStaleTemporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const int dirFd = ::dirfd(dir);
  const long self = ::getpid();
  const uid_t user = ::geteuid();
  while (const dirent* entry = ::readdir(dir)) {
    long pid = 0;
    if (!IsTemporaryName(entry->d_name, pid) || pid == self || pid <= 0) continue;
    // Only a writer that is gone for certain: kill answers ESRCH for no such
    // process (a process of another user answers EPERM and is kept).
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != user)
      continue;
    (void)::unlinkat(dirFd, entry->d_name, 0);
  }
  ::closedir(dir);
}

TPendingFile::TPendingFile(const std::string& path, std::string_view bytes)
    : path_(path), target_(ResolveWriteTarget(path)) {
  struct stat st {};
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode))
    throw std::runtime_error("Cannot create file \"" + path + "\": it is a folder");
  if (exists && !S_ISREG(st.st_mode))
    throw std::runtime_error("Cannot create file \"" + path + "\": not a regular file");
  // The rename needs only the folder's permission: the file's own is
  // honoured here, or a read-only file (or another user's) would be
  // replaced.
  if (exists && !MayWrite(st))
    throw std::runtime_error("Cannot write file \"" + path + "\": it is read-only");

  const std::string folder = FolderOf(target_);
  RemoveStaleTemporaries(folder);

  // A fresh name that no other writer uses, of a fixed length whatever the
  // target's name, created exclusively so an existing file (or a link an
  // attacker planted) is never opened.
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    const std::string name =
        folder + "/" + TemporaryName(::getpid(), static_cast<std::uint32_t>(rd() ^ counter++));
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
      temp_ = name;
    else if (errno != EEXIST)
      throw std::runtime_error("Cannot create file \"" + path + "\". " + SystemMessage(errno));
  }
  if (fd < 0)
    throw std::runtime_error("Cannot create file \"" + path + "\". " + SystemMessage(EEXIST));

  // A replaced regular file keeps its owner and group where the user may
  // give them (root may; others keep at least a group they belong to) and
  // its permission bits, set after the owner since a change of owner clears
  // the set-id bits; a new file gets the usual bits (0666 less the umask).
  if (exists && ::fchown(fd, st.st_uid, st.st_gid) != 0)
    (void)!::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
  bool ok = !exists || ::fchmod(fd, st.st_mode & 07777) == 0;
  ok = ok && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  const int savedErrno = errno;
  const bool closed = ::close(fd) == 0;
  if (!ok || !closed) {
    ::unlink(temp_.c_str());
    temp_.clear();
    throw std::runtime_error("Cannot write file \"" + path + "\". " +
                             SystemMessage(ok ? errno : savedErrno));
  }
}

TPendingFile::TPendingFile(TPendingFile&& other) noexcept
    : path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      temp_(std::move(other.temp_)) {
  other.temp_.clear();
}

TPendingFile& TPendingFile::operator=(TPendingFile&& other) noexcept {
  if (this != &other) {
    if (!temp_.empty()) ::unlink(temp_.c_str());
    path_ = std::move(other.path_);
    target_ = std::move(other.target_);
    temp_ = std::move(other.temp_);
    other.temp_.clear();
  }
  return *this;
}

TPendingFile::~TPendingFile() {
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

void TPendingFile::Commit() {
  if (temp_.empty()) throw std::logic_error("TPendingFile::Commit without a written file");
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp_.c_str());
    temp_.clear();
    throw std::runtime_error("Cannot write file \"" + path_ + "\". " + SystemMessage(err));
  }
  temp_.clear();
  SyncFolder(FolderOf(target_));
}

void WriteFileAtomic(const std::string& path, std::string_view bytes) {
  TPendingFile file(path, bytes);
  file.Commit();
}

TFileLock::TFileLock(const std::string& lockPath) {
  fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd_ < 0)
    throw std::runtime_error("Cannot open the lock file \"" + lockPath + "\". " +
                             SystemMessage(errno));
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw std::runtime_error("Cannot lock \"" + lockPath + "\": not a regular file");
  }
  int rc;
  do {
    rc = ::flock(fd_, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    ::close(fd_);
    fd_ = -1;
    throw std::runtime_error("Cannot lock \"" + lockPath + "\". " + SystemMessage(err));
  }
}

TFileLock::~TFileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

void WriteTextFile(const std::string& path, const std::vector<std::string>& lines,
                   TextEncoding encoding) {
  WriteFileAtomic(path, EncodeLines(lines, encoding));
}
