#include "platform/core/FileUpdate.h"

#include "platform/core/Assert.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <climits>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char* const notRegularFile = "通常のファイルではありません";

std::string causeOf(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return "許可がありません";
    case ENOSPC:
    case EDQUOT:
        return "ディスクがいっぱいです";
    case EROFS:
        return "読み取り専用のファイルシステムにあります";
    case EFBIG:
        return "ファイルが大きすぎます";
    case ENOENT:
    case ENOTDIR:
        return "フォルダーがありません";
    case ELOOP:
        return "シンボリックリンクをたどれません";
    case EIO:
        return "ディスクの読み書きに失敗しました";
    default:
        return g_strerror(error);
    }
}

[[noreturn]] void fail(int error) { throw FileAccessError(causeOf(error)); }

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    // Closes now and tells whether the close reported every write as done.
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// 0, or the errno of the failed read.
int readAll(int fd, std::string& content)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

bool writeAllAt(int fd, const char* data, std::size_t size, off_t offset)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote = ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a write must change: a symbolic link is followed to its target, so the link itself stays. A chain and a
// dangling link are followed by hand, since the target may not exist yet (realpath would refuse it).
std::string resolveLinks(const std::string& path)
{
    std::string target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return target;
        std::vector<char> buffer(PATH_MAX + 1);
        const ssize_t length = ::readlink(target.c_str(), buffer.data(), buffer.size() - 1);
        if (length <= 0)
            fail(length < 0 ? errno : ENOENT);
        const std::string link(buffer.data(), static_cast<std::size_t>(length));
        target = link.front() == '/' ? link : directoryOf(target) + "/" + link;
    }
    fail(ELOOP);
}

// Holds an advisory lock on the folder of the settings file, so that writers that replace the file take turns: the
// file itself is no stable thing to lock while a replacement gives it a new inode.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (!fd_) {
            error_ = errno;
            return;
        }
        while (::flock(fd_.get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                error_ = errno;
                fd_.reset();
                return;
            }
        }
    }

    bool held() const { return static_cast<bool>(fd_); }
    int error() const { return error_; }
    int fd() const { return fd_.get(); }

private:
    Descriptor fd_;
    int error_ = 0;
};

// Opens the existing file and locks it against writers that change it in place. Once locked, it must still be the
// file that the path names: a writer before us may have replaced it. False when there is no such file.
bool openLocked(const std::string& target, Descriptor& fd, struct stat& info)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Non-blocking, so that a FIFO by that name cannot hang the write; it is refused below anyway.
        fd.reset(::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!fd) {
            if (errno == ENOENT)
                return false;
            fail(errno);
        }
        if (::fstat(fd.get(), &info) != 0)
            fail(errno);
        if (!S_ISREG(info.st_mode))
            throw FileAccessError(notRegularFile);
        while (::flock(fd.get(), LOCK_EX) != 0) {
            if (errno != EINTR)
                fail(errno);
        }
        struct stat named {};
        if (::stat(target.c_str(), &named) == 0 && named.st_dev == info.st_dev && named.st_ino == info.st_ino) {
            if (::fstat(fd.get(), &info) != 0)
                fail(errno);
            return true;
        }
    }
    fail(EBUSY);
}

bool isTemporarySuffix(std::string_view suffix)
{
    if (suffix.size() != 6) // as g_mkstemp makes them
        return false;
    for (const char c : suffix) {
        if (!g_ascii_isalnum(c))
            return false;
    }
    return true;
}

// Under the folder lock no write is under way, so every temporary file of this file is left over from a write that
// was killed.
void removeLeftovers(const std::string& folder, const std::string& base)
{
    GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
    if (!dir)
        return;
    const std::string prefix = "." + base + ".";
    while (const char* name = g_dir_read_name(dir)) {
        const std::string_view entry(name);
        if (entry.compare(0, prefix.size(), prefix) != 0 || !isTemporarySuffix(entry.substr(prefix.size())))
            continue;
        const std::string path = folder + "/" + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            static_cast<void>(::unlink(path.c_str()));
    }
    g_dir_close(dir);
}

// Removes the temporary file unless it has become the file.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    ~TemporaryFile()
    {
        if (!path_.empty())
            static_cast<void>(::unlink(path_.c_str()));
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void renameTo(const std::string& target)
    {
        if (::rename(path_.c_str(), target.c_str()) != 0)
            fail(errno);
        path_.clear();
    }

private:
    std::string path_;
};

// Writes the content to a temporary file and renames it over the target, so the file is old or new whenever the
// program dies. 0 when done; the errno that makes a replacement impossible here, so the caller writes in place.
int replace(const std::string& target, const std::string& content, const struct stat* existing, int folderFd)
{
    std::string temporaryPath = directoryOf(target) + "/." + baseNameOf(target) + ".XXXXXX";
    Descriptor fd(g_mkstemp_full(temporaryPath.data(), O_WRONLY | O_CLOEXEC, 0666));
    if (!fd)
        return errno;
    TemporaryFile temporary(temporaryPath);
    if (existing) {
        // Owner first: a change of owner may clear mode bits that the chmod then restores.
        if ((existing->st_uid != ::geteuid() || existing->st_gid != ::getegid())
            && ::fchown(fd.get(), existing->st_uid, existing->st_gid) != 0)
            return errno;
        if (::fchmod(fd.get(), existing->st_mode & 07777) != 0)
            fail(errno);
    }
    if (!writeAllAt(fd.get(), content.data(), content.size(), 0) || ::fsync(fd.get()) != 0)
        fail(errno);
    if (!fd.close())
        fail(errno);
    temporary.renameTo(target);
    static_cast<void>(::fsync(folderFd)); // makes the rename itself durable
    return 0;
}

// Changes the file itself: it keeps its inode, its links, owner and group. Only the bytes from the change on are
// written, so whatever happens, the part before it stays.
void writeInPlace(const std::string& target, const struct stat& info, const std::string& before,
    const std::string& after, std::size_t changedFrom)
{
    const Descriptor fd(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        fail(errno);
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0)
        fail(errno);
    if (opened.st_dev != info.st_dev || opened.st_ino != info.st_ino)
        fail(EBUSY); // replaced behind the lock by a program that does not take it
    const off_t from = static_cast<off_t>(changedFrom);
    // The blocks reserved first, so that a full disk refuses the write before any byte has changed.
    if (after.size() > before.size()
        && ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(after.size())) != 0
        && errno != EOPNOTSUPP && errno != ENOSYS)
        fail(errno);
    if (writeAllAt(fd.get(), after.data() + changedFrom, after.size() - changedFrom, from)
        && ::ftruncate(fd.get(), static_cast<off_t>(after.size())) == 0 && ::fsync(fd.get()) == 0)
        return;
    const int error = errno;
    // The old bytes back, as far as the disk lets us: they fitted before.
    static_cast<void>(writeAllAt(fd.get(), before.data() + changedFrom, before.size() - changedFrom, from));
    static_cast<void>(::ftruncate(fd.get(), static_cast<off_t>(before.size())));
    static_cast<void>(::fsync(fd.get()));
    fail(error);
}

} // namespace

FileReadResult readRegularFile(const std::string& path, std::string& bytes, std::string& cause)
{
    // Non-blocking, so that a FIFO by that name cannot hang the start; it is refused below anyway.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT)
            return FileReadResult::Missing;
        cause = causeOf(errno);
        return FileReadResult::Failed;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        cause = causeOf(errno);
        return FileReadResult::Failed;
    }
    if (!S_ISREG(info.st_mode)) {
        cause = notRegularFile;
        return FileReadResult::Failed;
    }
    if (const int error = readAll(fd.get(), bytes)) {
        cause = causeOf(error);
        return FileReadResult::Failed;
    }
    return FileReadResult::Read;
}

void updateFile(const std::string& path, const std::function<IniEdit(const std::string& bytes)>& edit)
{
    const std::string target = resolveLinks(path);
    const FolderLock folderLock(directoryOf(target));
    Descriptor file;
    struct stat info {};
    const bool exists = openLocked(target, file, info);
    std::string before;
    if (exists) {
        if (const int error = readAll(file.get(), before))
            fail(error);
        // A rename over a file that we may not write would defeat its protection.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            fail(errno);
    }
    const IniEdit change = edit(before);
    WL_ASSERT(change.offset <= before.size() && change.removed <= before.size() - change.offset);
    std::string after = before;
    after.replace(change.offset, change.removed, change.inserted);

    int cannotReplace = folderLock.held() ? 0 : folderLock.error();
    if (folderLock.held())
        removeLeftovers(directoryOf(target), baseNameOf(target));
    if (!cannotReplace && !(exists && info.st_nlink > 1)) {
        cannotReplace = replace(target, after, exists ? &info : nullptr, folderLock.fd());
        if (!cannotReplace)
            return;
    }
    if (!exists)
        fail(cannotReplace);
    writeInPlace(target, info, before, after, change.offset);
}
